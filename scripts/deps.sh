#!/usr/bin/env bash
# Installs what the kit needs from Debian's packages, when it is missing.
# Safe to run twice; asks nothing (no standard input needed).
# Usage: scripts/deps.sh [--runtime | --package]   (default: everything the tests need)
set -euo pipefail

# What ./run.sh needs to build and run the kit.
runtime=(build-essential cmake pkg-config libsdl2-dev libx11-dev libxrandr-dev libpng-dev libfreetype-dev unifont fonts-dejavu-core
  libboost-math-dev gnuplot-nox nlohmann-json3-dev libexpat1-dev)
# What cpack reads the binaries with, and the package's checker.
package_tools=(file lintian)
case "${1:-}" in
  --runtime) packages=("${runtime[@]}") ;;
  --package) packages=("${runtime[@]}" "${package_tools[@]}") ;;
  *)
    packages=(
      "${runtime[@]}"
      libgtest-dev libgmock-dev libbenchmark-dev
      groff-base man-db
      r-base-core r-cran-lme4 r-cran-lmertest
      "${package_tools[@]}"
      clang libclang-rt-14-dev
      xvfb xdotool x11-utils openbox libx11-dev libxtst-dev
    )
    # The BIDS validator (scripts/bids-validator.sh) runs on Node.js: Debian's nodejs and
    # npm, unless a node and npm are installed already (another source's nodejs brings
    # its own npm, which Debian's npm package would conflict with).
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
      packages+=(nodejs npm)
    fi
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "== installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo -n); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq </dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
