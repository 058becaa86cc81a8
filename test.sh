#!/usr/bin/env bash
# Builds the kit and passes its tests: installs what is missing, builds with warnings
# as errors, runs every test (unit, end-to-end under Xvfb, the installed tree, the
# manual pages), then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzzer, and the Debian package.
# Each stage says what it does in one line on standard error.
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
ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 600 </dev/null

if [ "${1:-}" != "--quick" ] && [ -x scripts/test-extra.sh ]; then
  ./scripts/test-extra.sh
fi
echo "== all stages passed; the programs are in $PWD/$build/bin" >&2
