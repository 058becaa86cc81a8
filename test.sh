#!/usr/bin/env bash
# Builds the kit and passes its tests: installs what is missing, builds with warnings
# as errors, runs every test (unit, end-to-end under Xvfb), then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzzer.
# Usage: ./test.sh [--quick]   (--quick: the plain build's tests only)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_WERROR=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test -j"$jobs" --output-on-failure --timeout 600

[ "${1:-}" = "--quick" ] && exit 0

if [ -x scripts/test-extra.sh ]; then
  ./scripts/test-extra.sh
fi
