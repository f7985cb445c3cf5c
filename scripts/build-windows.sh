#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian with MinGW-w64 (64-bit, linked
# statically) into build-windows/ and packs
# dist/MivoChord_Volume_Converter-<version>-win64.zip and the installer
# dist/MivoChord_Volume_Converter-<version>-win64-setup.exe. Installs what it
# needs on a fresh Debian 12 machine (root, or sudo).
#
# Configures through the preset "windows" (CMakePresets.json). MIVO_RELEASE=ON
# builds what is distributed instead (scripts/release.sh), with the preset
# "windows-release": no tests, build paths mapped away (-DMIVO_RELEASE=ON),
# in build-release-windows/. Both packages are reproducible: every file in
# them dated SOURCE_DATE_EPOCH (default: the time of the commit), with fixed
# modes (not the builder's umask), in a fixed order.
#
# The desktop program needs wxMSW, expat and libpng cross-built from Debian's
# sources: scripts/build-windows-deps.sh does that once into a cache outside
# the clone and prints the prefix as its last line.
#
# The Windows tests run with `ctest --preset windows` (under Wine,
# scripts/lib/wine-env.sh; scripts/test.sh runs them through
# scripts/lib/ctest-under-wine.sh). When the Linux build is there (build/,
# made by scripts/build.sh), mivo-convert.exe is also compared with it.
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
  # chattr: a folder that refuses new files to root, in the read-only folder test
  e2fsprogs
  # the host's wxrc compiles the dialog layout
  wx-common
  # msgfmt compiles the catalogs of the programs' texts (po/)
  gettext
)
bash scripts/install-deps.sh "${packages[@]}"
# A packager's flags are for the build machine's compiler (-z relro is no
# option of the MinGW-w64 linker): the cross build sets its own.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

deps=$(MIVO_JOBS="$jobs" bash scripts/build-windows-deps.sh | tail -n 1)
# The presets "windows" and "windows-release" (CMakePresets.json) read it from
# the environment, and so does the toolchain file (try_compile).
export MIVO_WINDOWS_DEPS="$deps"
# The preset names the Linux build's mivo-convert (MIVO_LINUX_CONVERT), which
# the tests compare mivo-convert.exe with when it is there.
preset=windows
if [ "$release" = ON ]; then
  # What is distributed, without the tests.
  preset=windows-release
fi

cmake --preset "$preset"
cmake --build --preset "$preset" -j"$jobs"
if [ "$release" != ON ]; then
  # Prepares the Wine prefix once, before ctest starts tests side by side.
  . scripts/lib/wine-env.sh
fi

# --- The zip ----------------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="MivoChord_Volume_Converter-$version-win64"
stage="$build/dist/$name"
rm -rf "$stage"
mkdir -p "$stage/licenses" dist

# strip dates the executables by it too (the link wrote no time).
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(bash scripts/lib/source-commit.sh | cut -d' ' -f2)}"
programs=("$build/cli/mivo-convert.exe")
[ -f "$build/app/MivoChord_Volume_Converter.exe" ] && programs+=("$build/app/MivoChord_Volume_Converter.exe")
for program in "${programs[@]}"; do
  $host-strip -o "$stage/$(basename "$program")" "$program"
done
# Every text file as Windows opens it: Windows line ends, so that every
# editor shows the lines (Notepad before Windows 10 1809 shows none), and a
# name ending in .txt, so that Explorer opens it.
crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
# The read-me also with a byte-order mark, so that Notepad takes the text
# for UTF-8 on any system.
{ printf '\xef\xbb\xbf'; crlf res/windows/README.txt; } >"$stage/README.txt"
crlf LICENSE >"$stage/LICENSE.txt"

# Licences of everything linked in, in licenses/, which licenses/README.txt
# (res/windows/licenses-README.txt) maps to the components. wxWidgets, expat
# and libpng: the texts from their unpacked sources, which
# build-windows-deps.sh leaves in the prefix under share/licenses/; zlib and
# the MinGW-w64 runtime (its C runtime and winpthreads, and GCC's libstdc++
# and libgcc): Debian's copyright files of the packages linked from.
licence() { crlf "$1" >"$stage/licenses/$2"; }
licence res/windows/licenses-README.txt README.txt
if [ -n "$deps" ]; then
  for library in wxWidgets expat libpng; do
    [ -d "$deps/share/licenses/$library" ] || { echo "build-windows.sh: $deps/share/licenses/$library missing" >&2; exit 1; }
    mkdir -p "$stage/licenses/$library"
    for text in "$deps/share/licenses/$library"/*; do
      licence "$text" "$library/$(basename "$text" .txt).txt"
    done
  done
fi
licence /usr/share/doc/libz-mingw-w64-dev/copyright zlib.txt
licence /usr/share/doc/mingw-w64-x86-64-dev/copyright MinGW-w64-runtime.txt
licence /usr/share/doc/gcc-mingw-w64-base/copyright GCC-runtime-libraries.txt
# The texts those notices refer to (/usr/share/common-licenses/NAME): each one
# as common-licenses/NAME.txt. Among them the GPL version 3, which the GCC
# runtime's licence is with the GCC Runtime Library Exception the copyright
# file quotes; the others are those of parts that are not linked in, which
# licenses/README.txt says.
mkdir -p "$stage/licenses/common-licenses"
for common in $(cat "$stage"/licenses/*.txt | tr -d '\r' |
              grep -oE '/usr/share/common-licenses/[A-Za-z0-9+-]+(\.[0-9]+)*' | sed 's|.*/||' | LC_ALL=C sort -u); do
  licence "/usr/share/common-licenses/$common" "common-licenses/$common.txt"
done

# Fixed modes, whatever the builder's umask: files 0644 (the programs 0755),
# folders 0755. zip stores them; Windows ignores them, unzip on Linux keeps
# them.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/*.exe

# Every file dated the commit's time, listed in one order, without the
# extra fields that carry owners and other times: two builds of one commit
# give the same bytes.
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
  # Its licence page wraps the text to its own width: each paragraph of
  # LICENSE on one line, so that no line breaks where the file's did.
  awk 'NF { line = line (line == "" ? "" : " ") $0; next }
       { if (line != "") print line; line = ""; print "" }
       END { if (line != "") print line }' LICENSE | sed 's/$/\r/' >"$build/dist/licence-page.txt"
  # Its list of files, for the install and the uninstall alike.
  python3 scripts/lib/installer-files.py "$stage" "$build/dist/installer-files.nsh"
  size_kb=$(du -s -k --apparent-size "$stage" | cut -f1)
  commit=$(sed -n 's/^MIVO_COMMIT:INTERNAL=//p' "$build/CMakeCache.txt")
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DCOMMIT="$commit" -DSTAGE="$(realpath "$stage")" \
    -DOUTFILE="$setup" -DSIZE_KB="$size_kb" res/windows/installer.nsi
  echo "Built dist/$(basename "$setup")"
fi
