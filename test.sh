#!/usr/bin/env bash
# Builds the kit and passes its tests: installs what is missing, builds with warnings
# as errors, runs every test (unit, end-to-end under Xvfb, the installed tree, the
# manual pages), as root also once more as an unprivileged user, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzzer,
# and the Debian package. The tests run in a temporary folder of their own, which
# must be empty when they end, and with an empty home folder of their own, which
# must stay empty; skipped tests are named with their reasons. Each stage
# says what it does in one line on standard error. Reads no standard input but the
# password sudo may ask for (scripts/deps.sh).
# Usage: ./test.sh [--quick]   (--quick: the plain build's tests only)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc)
build=build/test

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "== configuring $build (warnings as errors)" >&2
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_WERROR=ON >/dev/null
  echo "== building $build with $jobs jobs (the first build takes seconds on many cores, minutes on a small PC)" >&2
fi
./scripts/build.sh "$build"
echo "== running the tests of $build (ctest, $jobs at a time)" >&2
status=0
./scripts/run-tests.sh "$build" || status=$?
if [ "$(id -u)" -eq 0 ]; then
  # The BIDS validator's test is left out: it is the same for any user.
  ./scripts/test-as-user.sh "$build" -LE bids_validator || status=$?
fi
[ "$status" -eq 0 ] || exit "$status"

if [ "${1:-}" != "--quick" ] && [ -x scripts/test-extra.sh ]; then
  ./scripts/test-extra.sh
fi
echo "== all stages passed; the programs are in $PWD/$build/bin" >&2
