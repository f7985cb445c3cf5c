#!/usr/bin/env bash
# `cpack -G DEB` from the build gives a package that holds the program,
# mivo-convert, the desktop entry and the icons under /usr, declares the
# libraries they need, and whose programs run from the unpacked files.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb')
[ "$(echo "$deb" | wc -l)" = 1 ] && [ -n "$deb" ] || { echo "FAIL: cpack made no single .deb" >&2; exit 1; }

name=MivoChord_Volume_Converter
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/bin/$name usr/bin/mivo-convert usr/share/applications/$name.desktop \
            usr/share/icons/hicolor/{16x16,32x32,48x48}/apps/$name.png; do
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
# Every dependency can be met from the machine's archive, as apt would install it.
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install the package"; }
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "deb: $(basename "$deb") holds the programs, the entry and the icons"
