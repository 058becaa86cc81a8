#!/usr/bin/env bash
# Runs a build's tests with ctest, in a temporary folder of their own: TMPDIR is a
# fresh folder for the run, and anything a test leaves there (each test's scratch
# folder goes when it ends) fails the run and is named. HOME is a fresh, empty
# folder too (the XDG folders unset, so they fall in it): the tests keep their
# caches in the build tree or their scratch folders, and anything that appears in
# HOME fails the run and is named, as it would have gone into the home of whoever
# runs them. Then every skipped test is named with the reason it gave. Reads no
# standard input.
# Usage: scripts/run-tests.sh TEST_DIR [CTEST_OPTION...]
#   TEST_DIR: a build tree, or any folder whose CTestTestfile.cmake names one
#   exit status: ctest's, or 1 when the tests left files behind or wrote into HOME
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 TEST_DIR [CTEST_OPTION...]" >&2; exit 2; }
dir=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/kit-ctest.XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/home"
status=0
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
HOME="$work/home" TMPDIR="$work/tmp" ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 900 "$@" </dev/null || status=$?

skipped=$("$(dirname "$0")/skipped-tests.sh" "$dir/Testing/Temporary/LastTest.log")
if [ -n "$skipped" ]; then
  echo "== skipped, with the reason each gave:" >&2
  echo "$skipped" | sed 's/^/   /' >&2
fi

wrote=$(cd "$work/home" && find . -mindepth 1 -maxdepth 2 | sed 's|^\./||' | sort)
if [ -n "$wrote" ]; then
  echo "== the tests wrote these into their home folder (HOME), which would have been the real home of whoever runs them:" >&2
  echo "$wrote" | sed 's/^/   /' >&2
  [ "$status" -ne 0 ] || status=1
fi

left=$(cd "$work/tmp" && find . -mindepth 1 -maxdepth 2 | sed 's|^\./||' | sort)
if [ -n "$left" ]; then
  echo "== the tests left these in their temporary folder (TMPDIR), where each test's scratch folder should be gone:" >&2
  echo "$left" | sed 's/^/   /' >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
