#!/usr/bin/env bash
# Installs what is missing, builds the kit and starts the experiment with the
# default digits. Arguments are passed to bradok (for example: ./run.sh -es).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" --runtime
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=OFF -DKIT_BENCH=OFF >/dev/null
cmake --build "$here/build/release" -j"$(nproc)" >/dev/null
if [ -x "$here/build/release/bin/bradok" ]; then
  exec "$here/build/release/bin/bradok" "$@"
fi
# Until the experiment program is built: analyse the bundled example study.
cd "$here/examples"
exec "$here/build/release/bin/telvar" study.cfg
