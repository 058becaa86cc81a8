#!/usr/bin/env bash
# Builds the kit's Debian package: a release build in build/package with Debian's
# own compiler and linker flags (dpkg-buildflags, all hardening), then
# `cpack -G DEB`. The package's path is the last line printed.
# Usage: scripts/package.sh
set -euo pipefail
umask 022  # the package's directories 0755 and files 0644, whatever the caller's umask
cd "$(dirname "$0")/.."
./scripts/deps.sh --package
dir=build/package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if [ ! -f "$dir/CMakeCache.txt" ]; then
  echo "== configuring $dir (release, Debian's build flags)" >&2
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=OFF -DKIT_BENCH=OFF >/dev/null
fi
echo "== building $dir" >&2
./scripts/build.sh "$dir" >&2
echo "== packing (cpack -G DEB)" >&2
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$PWD/$dir"/*.deb | tail -1
