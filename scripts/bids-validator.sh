#!/usr/bin/env bash
# The official BIDS validator (npm package bids-validator, the last release of its
# Node.js line), installed once into the build tree and run on datasets. Versions of
# everything it pulls in are those published before the date below, so the install is
# the same on every machine and runs on Debian 12's Node.js 18 (the 2.x line needs Deno).
# Needs node and npm (scripts/deps.sh) and, for the first install, the npm registry.
# Usage: scripts/bids-validator.sh [--prefix DIR] [--install-only] [DATASET...]
#   exit 0 when it is installed and every DATASET has no errors (warnings are shown)
set -euo pipefail
cd "$(dirname "$0")/.."

version=1.15.0
before=2024-11-30
prefix=build/npm
install_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift ;;
    --install-only) install_only=1 ;;
    --) shift; break ;;
    -*) echo "usage: $0 [--prefix DIR] [--install-only] [DATASET...]" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done

validator="$prefix/node_modules/.bin/bids-validator"
stamp="$prefix/.installed"
want="bids-validator@$version before $before"
if [ ! -x "$validator" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  for tool in node npm; do
    if ! command -v "$tool" >/dev/null; then
      echo "bids-validator: $tool is not installed (scripts/deps.sh installs it)" >&2
      exit 1
    fi
  done
  echo "Installing bids-validator $version into $prefix" >&2
  # A Node.js not built by Debian trusts only the certificates it carries; let it also
  # trust the system's (a site's proxy is often signed by one added there), unless the
  # caller chose a file.
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
  mkdir -p "$prefix"
  rm -f "$stamp"
  # The install's scripts leave files in the temporary folder (a native module's
  # cache), and npm keeps what it downloads (some 300 MB) and its logs in a cache of
  # its own, by default in the home folder: both are inside the prefix, removed
  # afterwards.
  rm -rf "$prefix/install-tmp"
  mkdir "$prefix/install-tmp"
  scratch="$(cd "$prefix" && pwd)/install-tmp"
  if ! TMPDIR="$scratch" npm_config_cache="$scratch/npm-cache" npm install --prefix "$prefix" --no-audit --no-fund \
         --omit=dev --no-save --before="$before" "bids-validator@$version" </dev/null >"$prefix/install.log" 2>&1; then
    rm -rf "$prefix/install-tmp"
    tail -20 "$prefix/install.log" >&2
    echo "bids-validator: the install failed (is the npm registry reachable?)" >&2
    exit 1
  fi
  rm -rf "$prefix/install-tmp"
  echo "$want" >"$stamp"
fi
[ "$install_only" = 1 ] && exit 0

status=0
for dataset in "$@"; do
  # --ignoreNiftiHeaders: the dataset has no images; no colours in logs.
  if ! FORCE_COLOR=0 "$validator" --ignoreNiftiHeaders "$dataset" </dev/null; then
    echo "bids-validator: $dataset has errors" >&2
    status=1
  fi
done
exit $status
