#!/usr/bin/env bash
# Runs a build's tests with ctest, in a temporary folder of their own: TMPDIR is a
# fresh folder for the run, and anything a test leaves there (each test's scratch
# folder goes when it ends) fails the run and is named. Then every skipped test is
# named with the reason it gave. Reads no standard input.
# Usage: scripts/run-tests.sh TEST_DIR [CTEST_OPTION...]
#   TEST_DIR: a build tree, or any folder whose CTestTestfile.cmake names one
#   exit status: ctest's, or 1 when the tests left files behind
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 TEST_DIR [CTEST_OPTION...]" >&2; exit 2; }
dir=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/kit-ctest.XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/tmp"
status=0
TMPDIR="$work/tmp" ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 900 "$@" </dev/null || status=$?

# In each test's output in ctest's log, gtest prints "FILE:LINE: Skipped", the
# reason's lines, then "[  SKIPPED ] NAME (N ms)".
log="$dir/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
  skipped=$(awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); sub(/  # .*/, "", name) }
    /^Output:$/ { output = 1 }
    /^<end of output>$/ { output = 0; reading = 0 }
    !output { next }
    /: Skipped$/ { reading = 1; reason = ""; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
      if (reading) print "   " name ": " (reason == "" ? "(it gave no reason)" : reason)
      reading = 0
      next
    }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
  ' "$log")
  if [ -n "$skipped" ]; then
    echo "== skipped, with the reason each gave:" >&2
    echo "$skipped" >&2
  fi
fi

left=$(cd "$work/tmp" && find . -mindepth 1 -maxdepth 2 | sed 's|^\./||' | sort)
if [ -n "$left" ]; then
  echo "== the tests left these in their temporary folder (TMPDIR), where each test's scratch folder should be gone:" >&2
  echo "$left" | sed 's/^/   /' >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
