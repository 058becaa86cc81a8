#!/usr/bin/env bash
# The test command's second half: the whole test suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer (build/asan) (as root, the tests it skipped because
# the unprivileged user could not run the programs are then run as that user,
# scripts/test-as-user.sh, as in the plain stage), then a short run of every fuzzer on a
# copy of its seed corpus (build/fuzz, clang), then the Debian package built
# (build/package) and checked. Fails on any sanitizer report, failing test, fuzzer
# finding or package check. Needs no standard input; runs as root or not.
# Usage: scripts/test-extra.sh [--no-asan] [--no-fuzz] [--no-package] [--fuzz-seconds N]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

do_asan=1
do_fuzz=1
do_package=1
fuzz_seconds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --no-asan) do_asan=0 ;;
    --no-fuzz) do_fuzz=0 ;;
    --no-package) do_package=0 ;;
    --fuzz-seconds) fuzz_seconds="$2"; shift ;;
    *) echo "usage: $0 [--no-asan] [--no-fuzz] [--no-package] [--fuzz-seconds N]" >&2; exit 2 ;;
  esac
  shift
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kit-extra.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Every report ends the program that made it, so a report fails its test.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

reports='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer'

if [ "$do_asan" = 1 ]; then
  echo "== sanitizers: build/asan" >&2
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_SANITIZE=ON -DKIT_WERROR=ON >/dev/null
  scripts/build.sh build/asan
  # Tests labelled no_sanitizer (a live window under Xvfb, with the display server's
  # own libraries) do not run here.
  scripts/run-tests.sh build/asan -LE no_sanitizer
  log=build/asan/Testing/Temporary/LastTest.log
  if [ -f "$log" ] && grep -Eq "$reports" "$log"; then
    grep -En "$reports" "$log" | head -20 >&2
    echo "sanitizer report in the test log" >&2
    exit 1
  fi
  # Tests of permission bits run their programs as nobody, who cannot reach a tree
  # under root's private home: those run again as the unprivileged user.
  if [ "$(id -u)" -eq 0 ]; then
    names=$(scripts/skipped-tests.sh "$log" | sed -n 's/^\(.*\): nobody cannot run .*/\1/p')
    if [ -n "$names" ]; then
      pattern=$(printf '%s\n' "$names" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
      echo "== sanitizers: the $(printf '%s\n' "$names" | wc -l) tests skipped for want of an unprivileged user, as one" >&2
      # A report ends the program that made it, which fails its test.
      scripts/test-as-user.sh build/asan -R "^($pattern)\$"
    fi
  fi
fi

if [ "$do_fuzz" = 1 ]; then
  echo "== fuzzers: build/fuzz, ${fuzz_seconds} s each" >&2
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_FUZZ=ON \
    -DKIT_SDL=OFF -DKIT_TESTS=OFF -DKIT_BENCH=OFF >/dev/null
  fuzzers=()
  for dir in fuzz/corpus/*/; do
    fuzzers+=("$(basename "$dir")")
  done
  scripts/build.sh build/fuzz --target "${fuzzers[@]}"
  for name in "${fuzzers[@]}"; do
    work="$scratch/$name"
    mkdir -p "$work/corpus"
    cp -R "fuzz/corpus/$name/." "$work/corpus/"
    if ! (cd "$work" && "$root/build/fuzz/fuzz/$name" corpus -max_total_time="$fuzz_seconds" \
            -timeout=10 -artifact_prefix="$work/" -print_final_stats=1 </dev/null >log 2>&1); then
      tail -40 "$work/log" >&2
      echo "fuzzer $name failed; its input is in build/fuzz/findings/" >&2
      mkdir -p build/fuzz/findings
      cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* build/fuzz/findings/ 2>/dev/null || true
      exit 1
    fi
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/log" | grep -Eo '[0-9]+$' || echo "?")
    echo "   $name: clean, $runs runs" >&2
  done
fi
if [ "$do_package" = 1 ]; then
  echo "== Debian package: build/package, cpack -G DEB, then its checks" >&2
  deb=$(scripts/package.sh)
  scripts/check-package.sh "$deb"
fi
echo "== extra stages passed" >&2
