#!/usr/bin/env bash
# The tests a ctest run skipped, from its log, one a line: "NAME: REASON" (the
# reason's lines joined; "(it gave no reason)" when there was none). Prints nothing
# when the log is missing.
# Usage: scripts/skipped-tests.sh LOG   (LOG: BUILD/Testing/Temporary/LastTest.log)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 LOG" >&2; exit 2; }
[ -f "$1" ] || exit 0
# In each test's output in ctest's log, gtest prints "FILE:LINE: Skipped", the
# reason's lines, then "[  SKIPPED ] NAME (N ms)".
awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); sub(/  # .*/, "", name) }
  /^Output:$/ { output = 1 }
  /^<end of output>$/ { output = 0; reading = 0 }
  !output { next }
  /: Skipped$/ { reading = 1; reason = ""; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    if (reading) print name ": " (reason == "" ? "(it gave no reason)" : reason)
    reading = 0
    next
  }
  reading { reason = reason (reason == "" ? "" : " ") $0 }
' "$1"
