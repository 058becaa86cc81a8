#!/usr/bin/env bash
# Checks a built Debian package of the kit: its control fields, its contents (every
# program stripped in /usr/bin, modes 0755/0644, the gzipped pages, copyright and
# changelog), lintian with no errors, and the programs run from the package's files
# unpacked into a scratch root: telvar on the example study, bradok-sim with the
# package's own digits.
# Usage: scripts/check-package.sh FILE.deb
set -euo pipefail
deb="$(realpath "$1")"
cd "$(dirname "$0")/.."
./scripts/deps.sh --package
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kit-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "   FAIL: $*" >&2; failures=$((failures + 1)); }
field() { dpkg-deb --field "$deb" "$1"; }

version=$(sed -n 's/^project(numcomp_kit VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(field Package)" = numcomp-kit ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), not $version-1"
for f in Maintainer Section Priority Description Architecture; do
  [ -n "$(field "$f")" ] || fail "no $f field"
done
depends=$(field Depends)
for d in 'libc6 ' 'libsdl2-2.0-0 ' 'libpng16-16 ' 'libfreetype6 ' 'unifont' 'fonts-dejavu-core' \
         'gnuplot-nox | gnuplot'; do
  case "$depends" in *"$d"*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done

dpkg-deb --contents "$deb" >"$scratch/contents"
programs=(bradok telvar bradok-sim make_patterns)
if grep -q ' \./usr/bin/expdata$' "$scratch/contents"; then programs+=(expdata); fi
for p in "${programs[@]}"; do
  grep -q "^-rwxr-xr-x root/root .* \./usr/bin/$p\$" "$scratch/contents" || fail "no /usr/bin/$p 0755 root"
  grep -q " \./usr/share/man/man1/$p\.1\.gz\$" "$scratch/contents" || fail "no manual page for $p"
done
for f in usr/share/numcomp-kit/symnum.ptn usr/share/doc/numcomp-kit/copyright \
         usr/share/doc/numcomp-kit/changelog.Debian.gz usr/share/doc/numcomp-kit/examples/study.cfg; do
  grep -q "^-rw-r--r-- root/root .* \./$f\$" "$scratch/contents" || fail "no /$f 0644 root"
done
odd=$(grep -Ev '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) root/root ' "$scratch/contents" || true)
[ -z "$odd" ] || fail "unusual modes or owners: $odd"

# lintian leaves a cache file in its temporary folder: the scratch folder's, removed with it.
mkdir "$scratch/tmp"
TMPDIR="$scratch/tmp" lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 || true
grep -v '^running with root privileges' "$scratch/lintian" | sed 's/^/   lintian: /' >&2 || true
if grep -q '^E: ' "$scratch/lintian"; then fail "lintian reports errors"; fi

unpacked="$scratch/root"
dpkg-deb -x "$deb" "$unpacked"
for p in "${programs[@]}"; do
  file -b "$unpacked/usr/bin/$p" | grep -q ', stripped' || fail "/usr/bin/$p is not stripped"
done
zcat "$unpacked/usr/share/man/man1/telvar.1.gz" | grep -q "^\.TH TELVAR 1 .*\"numcomp-kit $version\"" || fail "telvar.1.gz is not the page of version $version"
mkdir "$scratch/study" "$scratch/pilot"
cp -R "$unpacked/usr/share/doc/numcomp-kit/examples/." "$scratch/study/"
if ! (cd "$scratch/study" && "$unpacked/usr/bin/telvar" study.cfg </dev/null >"$scratch/report"); then
  fail "telvar on the example study"
fi
cmp -s "$scratch/report" examples/study.report || fail "telvar's report of the example differs from examples/study.report"
if ! (cd "$scratch/pilot" && "$unpacked/usr/bin/bradok-sim" --name Abe </dev/null >"$scratch/sim" 2>&1); then
  fail "bradok-sim from the package: $(cat "$scratch/sim")"
fi
[ -s "$scratch/pilot/Abe1.exp" ] || fail "bradok-sim wrote no Abe1.exp"
"$unpacked/usr/bin/bradok-sim" --version | grep -qx "bradok-sim (numcomp-kit) $version" || fail "bradok-sim --version"

if [ "$failures" -ne 0 ]; then
  echo "   $failures package checks failed: $deb" >&2
  exit 1
fi
echo "   package checks passed: $(basename "$deb"), $(grep -c '^W: ' "$scratch/lintian" || true) lintian warnings, no errors" >&2
