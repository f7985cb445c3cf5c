#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian with MinGW-w64 (64-bit, linked
# statically) into build-windows/ and packs
# dist/MivoChord_Volume_Converter-<version>-win64.zip and the installer
# dist/MivoChord_Volume_Converter-<version>-win64-setup.exe. Installs what it
# needs on a fresh Debian 12 machine (root, or sudo).
#
# MIVO_RELEASE=ON builds what is distributed instead (scripts/release.sh):
# no tests, build paths mapped away (-DMIVO_RELEASE=ON), in
# build-release-windows/. Both packages are reproducible: every file in them
# dated SOURCE_DATE_EPOCH (default: the time of the commit), in a fixed order.
#
# The desktop program needs wxMSW, expat and libpng cross-built from Debian's
# sources: scripts/build-windows-deps.sh does that once into a cache outside
# the clone and prints the prefix as its last line.
#
# The Windows tests run with `ctest --test-dir build-windows` (under Wine,
# scripts/wine-env.sh). When the Linux build is there (build/, made by
# scripts/build.sh), mivo-convert.exe is also compared with it.
#
# MIVO_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs="${MIVO_JOBS:-$(nproc)}"
release="${MIVO_RELEASE:-OFF}"
build=build-windows
[ "$release" = ON ] && build=build-release-windows
host=x86_64-w64-mingw32

packages=(
  cmake make zip unzip
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  # GoogleTest's sources (/usr/src/googletest), built for Windows with the tests
  googletest
  # the installer
  nsis
  # Wine for the tests, its Japanese locale and fonts
  wine64 wine locales fonts-ipafont-gothic
  # Wine's own fonts: the title bar's buttons in docs/take_screenshot_windows.py
  fonts-wine
  # the host's wxrc compiles the dialog layout
  wx-common
  # msgfmt compiles the catalogs of the programs' texts (po/)
  gettext
)
bash scripts/install-deps.sh "${packages[@]}"

configure=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" -DCMAKE_BUILD_TYPE=Release)
deps=$(MIVO_JOBS="$jobs" bash scripts/build-windows-deps.sh | tail -n 1)
# The toolchain file reads it from the environment too (try_compile).
export MIVO_WINDOWS_DEPS="$deps"
configure+=(-DMIVO_BUILD_APP=ON -DMIVO_WINDOWS_DEPS="$deps"
            -DwxWidgets_CONFIG_EXECUTABLE="$deps/bin/wx-config" -DwxWidgets_wxrc_EXECUTABLE=/usr/bin/wxrc)
if [ -x build/cli/mivo-convert ]; then
  configure+=(-DMIVO_LINUX_CONVERT="$root/build/cli/mivo-convert")
else
  echo "build-windows.sh: no Linux build in build/: mivo-convert.exe will not be compared with it" >&2
  configure+=(-DMIVO_LINUX_CONVERT=)
fi

# The release: what is distributed, without the tests.
[ "$release" = ON ] && configure+=(-DMIVO_RELEASE=ON -DMIVO_BUILD_TESTS=OFF)

cmake -S . -B "$build" "${configure[@]}"
cmake --build "$build" -j"$jobs"
if [ "$release" != ON ]; then
  # Prepares the Wine prefix once, before ctest starts tests side by side.
  . scripts/wine-env.sh
fi

# --- The zip ----------------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="MivoChord_Volume_Converter-$version-win64"
stage="$build/dist/$name"
rm -rf "$stage"
mkdir -p "$stage/licenses" dist

programs=("$build/cli/mivo-convert.exe")
[ -f "$build/app/MivoChord_Volume_Converter.exe" ] && programs+=("$build/app/MivoChord_Volume_Converter.exe")
for program in "${programs[@]}"; do
  $host-strip -o "$stage/$(basename "$program")" "$program"
done
# Windows line ends, so that every editor shows the lines, and a byte-order
# mark, so that Notepad takes the text for UTF-8 on any system.
crlf() { sed 's/$/\r/' "$1"; }
{ printf '\xef\xbb\xbf'; crlf res/windows/README.txt; } >"$stage/README.txt"
crlf LICENSE >"$stage/LICENSE.txt"

# Licences of everything linked in. wxWidgets, expat and libpng: the texts
# from their unpacked sources, which build-windows-deps.sh leaves in the
# prefix under share/licenses/; zlib and the MinGW-w64 runtime (its C
# runtime and winpthreads, and GCC's libstdc++ and libgcc): Debian's
# copyright files of the packages linked from.
if [ -n "$deps" ]; then
  for library in wxWidgets expat libpng; do
    [ -d "$deps/share/licenses/$library" ] || { echo "build-windows.sh: $deps/share/licenses/$library missing" >&2; exit 1; }
    mkdir -p "$stage/licenses/$library"
    cp "$deps/share/licenses/$library"/* "$stage/licenses/$library/"
  done
fi
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licenses/zlib.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/MinGW-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/GCC-runtime-libraries.txt"
# The GCC runtime's licence is the GPL version 3 with the GCC Runtime Library
# Exception; the copyright file quotes the exception and refers to the GPL.
cp /usr/share/common-licenses/GPL-3 "$stage/licenses/GPL-3.txt"

# Every file dated the commit's time, listed in one order, without the
# extra fields that carry owners and other times: two builds of one commit
# give the same bytes.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip_file="$root/dist/$name.zip"
rm -f "$zip_file"
(cd "$build/dist" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zip_file" -@)
echo "Packed dist/$name.zip:"
unzip -l "$zip_file" | sed -n '4,$p' | head -n -2

# The installer, of the same files (res/windows/installer.nsi).
if [ -f "$build/app/MivoChord_Volume_Converter.exe" ]; then
  setup="$root/dist/$name-setup.exe"
  # Its icon: the program's.
  cp res/MivoChord_Volume_Converter.ico "$build/dist/installer.ico"
  size_kb=$(du -s -k --apparent-size "$stage" | cut -f1)
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$(realpath "$stage")" \
    -DOUTFILE="$setup" -DSIZE_KB="$size_kb" res/windows/installer.nsi
  echo "Built dist/$(basename "$setup")"
fi
