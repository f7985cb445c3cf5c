#!/usr/bin/env bash
# `cpack -G DEB` from the build gives a package that holds the program,
# mivo-convert, the desktop entry, the icons, the AppStream data, the manual
# pages, the copyright file and the changelog under /usr, declares the
# libraries they need, whose programs run from the unpacked files, which
# lintian passes without an error or a warning, whose folders are 0755
# whatever the umask of whoever packs, whose changelog and programs'
# --version name the commit, whose manual page of mivo-convert names every
# option its --help names, and whose manual pages' header fits 80 columns
# and names the manual in the page's language; debian/ agrees with it.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../support/checks.sh"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb')
[ "$(echo "$deb" | wc -l)" = 1 ] && [ -n "$deb" ] || { echo "FAIL: cpack made no single .deb" >&2; exit 1; }

name=MivoChord_Volume_Converter
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
doc=usr/share/doc/mivochord-volume-converter
metainfo=usr/share/metainfo/org.example.mivochord_volume_converter.metainfo.xml
for file in usr/bin/$name usr/bin/mivo-convert usr/share/applications/$name.desktop \
            usr/share/icons/hicolor/{16x16,32x32,48x48,128x128,256x256}/apps/$name.png \
            usr/share/icons/hicolor/scalable/apps/$name.svg $metainfo \
            usr/share/man/{,ja/}man1/{mivo-convert,$name}.1.gz $doc/copyright $doc/changelog.gz; do
  grep -qx "./$file" <<<"$listing" || fail "not in the package: /$file"
done

depends=$(dpkg-deb -f "$deb" Depends)
for library in libwxgtk3.2 libstdc++6 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "the package's version is not the project's"

folders=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $6}')
[ -z "$folders" ] || fail "folders in the package that are not 0755: $folders"

dpkg-deb -x "$deb" "$work/root"
commit=$(sed -n 's/^MIVO_COMMIT:INTERNAL=//p' "$build/CMakeCache.txt")
for program in mivo-convert $name; do
  [ "$("$work/root/usr/bin/$program" --version)" = "$program $(dpkg-deb -f "$deb" Version) (commit $commit)" ] ||
    fail "the packaged $program --version does not name the version and the commit $commit"
done
zcat "$work/root/$doc/changelog.gz" | grep -q "Built from commit $commit\." ||
  fail "the changelog does not name the commit $commit"

# The source package (debian/) says what this package says: its Maintainer,
# Description and changelog (CHANGELOG.md in Debian's format, without the
# commit, which a file in the commit cannot name).
root=$(cd "$(dirname "$0")/../.." && pwd)
control=$root/debian/control
maintainer=$(sed -n 's/^Maintainer: //p' "$control")
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "debian/control's Maintainer is not the package's"
[ "$(dpkg-deb -f "$deb" Description)" = "$(sed -n '/^Description: /,$p' "$control" | sed 's/^Description: //')" ] ||
  fail "debian/control's Description is not the package's: $(dpkg-deb -f "$deb" Description)"
python3 "$root/scripts/lib/debian-changelog.py" "$root/CHANGELOG.md" mivochord-volume-converter "$maintainer" "" \
  "$work/changelog"
cmp -s "$work/changelog" "$root/debian/changelog" ||
  fail "debian/changelog is not CHANGELOG.md's; write it with: python3 scripts/lib/debian-changelog.py" \
       "CHANGELOG.md mivochord-volume-converter \"$maintainer\" \"\" debian/changelog"

desktop-file-validate "$work/root/usr/share/applications/$name.desktop" || fail "desktop-file-validate: the entry"
appstreamcli validate --no-net --pedantic "$work/root/$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate: the metainfo"; }
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$work/root/$doc/copyright" ||
  fail "the copyright file is not machine-readable"
grep -q '^Upstream-Contact: .* <[^@ ]*@[^@ ]*>$' "$work/root/$doc/copyright" ||
  fail "the copyright file's Upstream-Contact has no address"

# The manual page names every option of --help's table (its lines "  -j,
# --jobs N  text...": the options are the first column).
page=$(MANWIDTH=200 man -l "$work/root/usr/share/man/man1/mivo-convert.1.gz" 2>/dev/null)
options=$("$work/root/usr/bin/mivo-convert" --help | awk -F'  +' '/^  -/ {print $2}' |
  grep -oE -- '--?[a-z][a-z-]*|--' | sort -u)
[ -n "$options" ] || fail "mivo-convert --help shows no options"
for option in $options; do
  grep -qe "$option" <<<"$page" || fail "mivo-convert(1) does not describe $option"
done
zcat "$work/root/usr/share/man/ja/man1/mivo-convert.1.gz" | grep -q '終了ステータス' ||
  fail "the Japanese mivo-convert(1) is not Japanese"
# The header line as man shows it in an 80-column terminal: whole (the page's
# name twice and the manual's name, not cut), the manual named in the page's
# language.
for page in "$work"/root/usr/share/man/{,ja/}man1/*.1.gz; do
  manual="User Commands"
  case "$page" in */ja/*) manual="ユーザーコマンド" ;; esac
  header=$(LANG=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | head -n 1)
  title=$(basename "$page" .1.gz)"(1)"
  [[ "$header" =~ ^"$title"\ +"$manual"\ +"$title"$ ]] ||
    fail "${page#"$work/root"}: the header is not \"$title  $manual  $title\" in 80 columns: $header"
done

# Errors and warnings fail; lintian's notes (I:, P:) do not. A build without
# the hardening flags (the sanitizer and debug builds) is not what is
# packaged: only its hardening tags are let pass.
lintian_options=(--fail-on error,warning --tag-display-limit 0)
if ! grep -q '^MIVO_HARDENING:BOOL=ON$' "$build/CMakeCache.txt"; then
  lintian_options+=(--suppress-tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro)
fi
if ! lintian "${lintian_options[@]}" "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi
# Every dependency can be met from the machine's archive, as apt would install it.
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install the package"; }
fi

finish_checks "deb: $(basename "$deb") holds the programs, their entry, icons, manual pages and licence; lintian is clean"
