#!/usr/bin/env bash
# Builds a configured build directory on every core and shows CMake's progress for
# the work it does only: "[ 42%] Building ..." and "Linking ..." lines pass, those of
# targets already up to date do not, so a build with nothing to do prints nothing.
# Compiler messages go to standard error and pass as they are.
# Usage: scripts/build.sh DIR [more cmake --build arguments]
set -euo pipefail
dir="$1"
shift
cmake --build "$dir" -j"$(nproc)" "$@" |
  { grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking|Generating)' || true; }
