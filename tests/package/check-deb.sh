#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it from a build folder: its name, its control fields, the
# paths it installs, and the packaged programs and manual page used from the extracted tree.
#   check-deb.sh BUILD_FOLDER VERSION SOURCE_FOLDER
set -euo pipefail
build=$1 version=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Made outside the build folder, which keeps no package behind.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
deb=$work/out/trovander_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb") among: $(cd "$work/out" && ls -d ./*.deb 2>/dev/null)" >&2
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = trovander ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
# lrzsz for the transfers, and the libraries the programs link, found by dpkg-shlibdeps.
depends=$(field Depends)
# A manual reader, for `man trovander` on a machine without one.
[ "$(field Recommends)" = man-db ] || fail "Recommends is not man-db: $(field Recommends)"
for package in lrzsz libc6 libncursesw6 libstdc++6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

# The paths, with their modes: programs and launchers executable, the rest plain files.
contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }')
expect() {
  grep -qxF -e "$1 ./$2" <<< "$contents" || fail "no $1 $2 in the package"
}
for program in usr/bin/trovander usr/bin/dsz usr/share/trovander/launch-stdio.sh usr/share/trovander/launch-door32.sh; do
  expect -rwxr-xr-x "$program"
done
for file in usr/share/man/man1/trovander.1.gz usr/share/doc/trovander/sysop-guide.md usr/share/doc/trovander/copyright \
  usr/share/trovander/trovd.cfg usr/share/trovander/sendform.txt usr/share/trovander/helpfile.txt \
  usr/share/trovander/trovd.def usr/share/trovander/README; do
  expect -rw-r--r-- "$file"
done
outside=$(awk '{ print $2 }' <<< "$contents" | grep -v -e '^\./usr/$' -e '^\./usr/bin/' -e '^\./usr/share/' || true)
[ -z "$outside" ] || fail "paths outside /usr/bin and /usr/share: $outside"

# Extracted, the packaged door runs here, and its texts are the source's.
root=$work/root
dpkg-deb -x "$deb" "$root"
set +e
usage=$("$root/usr/bin/trovander" --help 2>&1)
code=$?
set -e
[ "$code" -eq 2 ] || fail "the packaged trovander --help exited $code"
[[ "$usage" == "usage: trovander CONFIGFILE "* ]] || fail "the packaged trovander --help printed: $usage"
set +e
"$root/usr/bin/dsz" > /dev/null 2> "$work/dsz.err"
code=$?
set -e
[ "$code" -eq 2 ] && grep -q '^dsz: usage: ' "$work/dsz.err" || fail "the packaged dsz without words: exit $code, $(cat "$work/dsz.err")"
cmp -s "$root/usr/share/doc/trovander/sysop-guide.md" "$source/docs/sysop-guide.md" || fail "the packaged guide differs"
for f in launch-stdio.sh launch-door32.sh trovd.cfg; do
  cmp -s "$root/usr/share/trovander/$f" "$source/sample/$f" || fail "the packaged $f differs"
done
# The manual page, compressed, reads as the source's and renders without a warning.
page=$root/usr/share/man/man1/trovander.1.gz
zcat "$page" | cmp -s - "$source/docs/trovander.1" || fail "the packaged manual page is not docs/trovander.1"
warnings=$(MANWIDTH=80 man --warnings -P cat -l "$page" 2>&1 > "$work/man.txt") || fail "man -l failed: $warnings"
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
grep -q '^NAME' "$work/man.txt" || fail "the manual page renders no NAME"
# Once installed, the guide and the manual page are all a sysop has: they point at no file of the source.
zcat "$page" > "$work/trovander.1"
for text in "$root/usr/share/doc/trovander/sysop-guide.md" "$work/trovander.1"; do
  if grep -n -e 'docs/' -e 'man \./' "$text"; then fail "$(basename "$text") names a path of the source tree"; fi
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb"): $(wc -l <<< "$contents") paths, Depends: $depends"
