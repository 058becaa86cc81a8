#!/usr/bin/env bash
# Installs what is missing, builds the kit and starts the experiment with the
# default digits. Arguments are passed to bradok (for example: ./run.sh -es).
# Each stage says what it does in one line on standard error; a run with nothing to
# install, configure or build starts bradok at once and prints nothing of its own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build/release"
"$here/scripts/deps.sh" --runtime
fresh=0
if [ ! -f "$build/CMakeCache.txt" ]; then
  fresh=1
  echo "== configuring $build" >&2
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=OFF -DKIT_BENCH=OFF >/dev/null
  echo "== building with $(nproc) jobs (the first build takes seconds on many cores, minutes on a small PC)" >&2
fi
"$here/scripts/build.sh" "$build" | tee "$build/last-build.log" >&2
if [ "$fresh" = 1 ] || [ -s "$build/last-build.log" ]; then
  echo "== the programs are in $build/bin ($(cd "$build/bin" && echo *)); starting bradok${*:+ $*}" >&2
fi
exec "$build/bin/bradok" "$@"
