#!/usr/bin/env bash
# For a test command run as root: the tests of a build once more as an unprivileged
# user, for whom permission bits hold and real-time priority is refused, as for a
# lab's own account. The user (numcomp-test: a system user with no home and no login
# shell) is made when missing. For the length of the run it may search the folders
# above the source and build trees that it could not, read the trees if they are not
# readable by all, and write the install manifest that `cmake --install` rewrites in
# the build tree (access control list entries; each list is put back as it was at
# the end). Its home, its temporary folders and its ctest log are in a fresh folder
# in /tmp; a failed live test's screenshot goes to
# BUILD/tests/e2e/screenshots-numcomp-test.
# Usage: scripts/test-as-user.sh BUILD [CTEST_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD [CTEST_OPTION...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
user=numcomp-test
if [ "$(id -u)" -ne 0 ]; then
  echo "test-as-user.sh: needs root (to run the tests as $user)" >&2
  exit 2
fi
for tool in runuser useradd setfacl; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-as-user.sh: $tool is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done
if ! id -u "$user" >/dev/null 2>&1; then
  # Another run may make it at the same moment.
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" \
    2>/dev/null || id -u "$user" >/dev/null
fi
as_user() { runuser -u "$user" -- "$@"; }

# Each path whose access control list is changed has it saved first, and restored
# (mode bits too) at the end.
saved=$(mktemp -d /tmp/kit-acl.XXXXXX)
saves=0
work=
shots=
finish() {
  for ((i = saves; i > 0; i--)); do setfacl --restore="$saved/$i" 2>/dev/null || true; done
  rm -rf "$saved"
  if [ -n "$work" ]; then chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"; fi
  [ -z "$shots" ] || rmdir "$shots" 2>/dev/null || true  # kept when a failed test left a screenshot
}
trap finish EXIT
trap 'exit 130' INT TERM HUP
grant() {  # grant ENTRY PATH [-R]
  saves=$((saves + 1))
  getfacl ${3:-} --absolute-names "$2" >"$saved/$saves" 2>/dev/null
  setfacl ${3:-} -m "u:$user:$1" "$2"
}

for tree in "$src" "$build"; do
  d=$tree
  while [ "$d" != / ]; do
    as_user test -x "$d" || grant x "$d"
    d=$(dirname "$d")
  done
  if [ -n "$(find "$tree" -path "$tree/.git" -prune -o \( ! -perm -o+r -o \( -type d ! -perm -o+x \) \) -print -quit)" ]; then
    grant rX "$tree" -R
  fi
done
manifest=$build/install_manifest.txt
[ -e "$manifest" ] || : >"$manifest"
grant rw "$manifest"

work=$(mktemp -d /tmp/kit-user.XXXXXX)
chmod 755 "$work"
mkdir "$work/home" "$work/tmp" "$work/ctest"
printf 'subdirs("%s")\n' "$build" >"$work/ctest/CTestTestfile.cmake"
shots=$build/tests/e2e/screenshots-$user
mkdir -p "$shots"
chown "$user:" "$work/home" "$work/tmp" "$work/ctest" "$shots"

echo "== the tests again as the unprivileged user $user (permission bits hold, no real-time priority)" >&2
as_user env HOME="$work/home" USER="$user" LOGNAME="$user" TMPDIR="$work/tmp" KIT_E2E_SHOTS="$shots" \
  "$src/scripts/run-tests.sh" "$work/ctest" "$@"
