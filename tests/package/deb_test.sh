#!/usr/bin/env bash
# `cpack -G DEB` from the build gives a package that holds the program,
# mivo-convert, the desktop entry, the icons, the AppStream data, the manual
# pages, the copyright file and the changelog under /usr, declares the
# libraries they need, whose programs run from the unpacked files, which
# lintian passes without an error or a warning, and whose manual page of
# mivo-convert names every option its --help names.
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
metainfo=usr/share/metainfo/org.example.$name.metainfo.xml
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

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/mivo-convert" --version >/dev/null || fail "the packaged mivo-convert does not run"

desktop-file-validate "$work/root/usr/share/applications/$name.desktop" || fail "desktop-file-validate: the entry"
appstreamcli validate --no-net "$work/root/$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate: the metainfo"; }
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$work/root/$doc/copyright" ||
  fail "the copyright file is not machine-readable"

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
