#!/usr/bin/env bash
# Installs what the kit needs from Debian's packages, when it is missing, one line on
# standard error for each group of packages as it installs. Safe to run twice; reads
# nothing from standard input. Root installs at once; any other user goes through
# sudo, which asks for the password on the terminal as it always does. With no
# terminal (CI, a pipe) and a sudo that would ask, it says in one line what to run
# first and exits 1.
# Usage: scripts/deps.sh [--runtime | --package | --list]
#   --runtime  what ./run.sh needs to build and run the kit
#   --package  that and what scripts/package.sh needs
#   (none)     everything the tests need
#   --list     prints every group, one a line ("name: package package ..."), and installs nothing
set -euo pipefail

names=()
declare -A what=() members=()
group() {
  local name=$1
  names+=("$name")
  what[$name]=$2
  shift 2
  members[$name]="$*"
}
# What ./run.sh needs to build and run the kit.
group build "compiler and build tools" build-essential cmake pkg-config
group libraries "the libraries the programs link" libsdl2-dev libx11-dev libxrandr-dev libpng-dev libfreetype-dev \
  libboost-math-dev nlohmann-json3-dev libexpat1-dev libkainjow-mustache-dev libcmark-gfm-dev \
  libcmark-gfm-extensions-dev
group fonts "the screen's fonts" unifont fonts-dejavu-core
group figures "expdata's figures" gnuplot-nox
# What the tests need besides.
group testing "the test and benchmark libraries" libgtest-dev libgmock-dev libbenchmark-dev
group manuals "the manual pages' checks" groff-base man-db
group r "R for the mixed-model example and the statistics checks" r-base-core r-cran-lme4 r-cran-lmertest \
  r-cran-bayesfactor
group packaging "what cpack reads the binaries with, and the package's checker" file lintian
group clang "clang for the sanitizer and fuzzer builds" clang libclang-rt-14-dev
group live "the live host's tests: a private X server, a window manager, typed keys" \
  xvfb xdotool x11-utils x11-xkb-utils openbox libxtst-dev
group users "the second test run as an unprivileged user" acl
group browser "the report's test in a real browser: Chromium, and PDF pages as pictures and text" \
  chromium poppler-utils
# The BIDS validator (scripts/bids-validator.sh) runs on Node.js: Debian's nodejs and
# npm, unless a node and npm are installed already (another source's nodejs brings
# its own npm, which Debian's npm package would conflict with).
group node "Node.js for the BIDS validator" nodejs npm

runtime=(build libraries fonts figures)
case "${1:-}" in
  --list)
    for g in "${names[@]}"; do echo "$g: ${members[$g]}"; done
    exit 0
    ;;
  --runtime) wanted=("${runtime[@]}") ;;
  --package) wanted=("${runtime[@]}" packaging) ;;
  "")
    wanted=()
    for g in "${names[@]}"; do
      if [ "$g" = node ] && command -v node >/dev/null && command -v npm >/dev/null; then continue; fi
      wanted+=("$g")
    done
    ;;
  *) echo "usage: $0 [--runtime | --package | --list]" >&2; exit 2 ;;
esac

# The missing packages of each wanted group.
todo=()
declare -A missing_of=()
count=0
for g in "${wanted[@]}"; do
  missing=()
  for p in ${members[$g]}; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    todo+=("$g")
    missing_of[$g]="${missing[*]}"
    count=$((count + ${#missing[@]}))
  fi
done
[ "$count" -eq 0 ] && exit 0

all=()
for g in "${todo[@]}"; do all+=(${missing_of[$g]}); done
plural=s
[ "$count" -eq 1 ] && plural=
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: $count Debian package$plural missing and no sudo: as root, run first:" \
      "apt-get install --no-install-recommends ${all[*]}" >&2
    exit 1
  elif sudo -n true 2>/dev/null; then
    sudo_cmd=(sudo)
  elif (exec </dev/tty) 2>/dev/null; then
    sudo_cmd=(sudo)
    echo "== $count Debian package$plural to install; sudo asks for your password" >&2
  else
    echo "deps.sh: $count Debian package$plural missing and sudo asks for a password, with no terminal" \
      "to type it on: run first: sudo apt-get install --no-install-recommends ${all[*]}" >&2
    exit 1
  fi
fi

echo "== installing $count Debian package$plural in ${#todo[@]} group$([ ${#todo[@]} -eq 1 ] || echo s)" \
  "(a first install takes a minute or more); apt-get update" >&2
export DEBIAN_FRONTEND=noninteractive
# debconf says on standard error, for every install on a system without apt-utils,
# that it configures the packages after unpacking them, which is what it should do:
# that one line is left out; every other line apt-get writes there still shows, and
# its status stands.
delaying='debconf: delaying package configuration, since apt-utils is not installed'
quiet_apt() {
  { "${sudo_cmd[@]}" apt-get "$@" </dev/null 2>&1 >/dev/null; } | { grep -vxF "$delaying" >&2 || true; }
}
quiet_apt update -qq
for g in "${todo[@]}"; do
  echo "   ${what[$g]}: ${missing_of[$g]}" >&2
  quiet_apt install -y -qq --no-install-recommends ${missing_of[$g]}
done
