#!/usr/bin/env bash
# Cross-builds the libraries the Windows program links statically (expat,
# libpng, a minimal wxMSW 3.2) from the sources of Debian's own packages, with
# MinGW-w64, into a cache outside the clone:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/mivochord/windows-deps-<hash of this script>
# A prefix that is there already is reused as it is; a new one is built in a
# temporary folder beside it and moved into place when complete, so an
# interrupted build never leaves a half prefix behind. Changing this script
# changes the hash, and so builds afresh.
#
# The build is reproducible, wherever the cache is and whoever builds it:
# the temporary folder's name is mapped away in every path the compilers
# record (__FILE__ becomes a path relative to it, the debug information
# names a fixed folder), __DATE__ and __TIME__ come from each source
# package's Debian changelog, and wxMSW is configured with a fixed install
# prefix (wx_prefix below) rather than the cache's path, which it would
# compile into its base library (wxINSTALL_PREFIX) and so into the program.
# So the libraries name no folder of the build machine, and a second build
# of the same prefix, by anyone, gives the same bytes. wxMSW is built with
# wxDEBUG_LEVEL 0: no assertion dialogs in a user's hands.
#
# Each source package is pinned to one Debian version and the SHA-256 of its
# .dsc (below; the .dsc names the hashes of its tarballs, which apt-get
# source checks), so that a later build fetches the same sources or stops,
# saying which one is gone from the archive. The prefix records them, and the
# versions of the tools that built them, in share/mivochord/buildinfo, which
# scripts/release.sh copies into the release's .buildinfo.
#
# Fetching the sources needs Debian's source entries: when the machine has
# none, a deb-src entry for the archive it already uses is added to
# /etc/apt/sources.list.d/ for the fetch and removed again afterwards (also
# when the fetch fails). What is handed to the system is readable by every
# user (mode 0644, whatever the caller's umask): apt-get source runs as the
# caller.
#
# A packager's CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS are not for the cross
# compiler (-z relro is no option of the MinGW-w64 linker), and would change
# the bytes: the build sets its own.
#
# Progress goes to stderr; the last line on stdout is the prefix.
# MIVO_JOBS sets the parallel jobs (default: every core).
set -euo pipefail

exec 3>&1 1>&2

script="$(readlink -f "${BASH_SOURCE[0]}")"
hash="$(sha256sum "$script" | cut -c1-16)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/mivochord"
prefix="$cache_root/windows-deps-$hash"
jobs="${MIVO_JOBS:-$(nproc)}"
host=x86_64-w64-mingw32

# PACKAGE VERSION SHA-256-OF-ITS-.dsc, the one place of the versions built.
pinned_sources=(
  "expat 2.5.0-1+deb12u6 d2e94b02e0b74273163249eb9e9baff0addef2b40def864f9f11e2ec1543fd46"
  "libpng1.6 1.6.39-2+deb12u6 efd9099f7f74c7bcd4f1540a97be3ce1cb9bc4ff97dfc2062ea66117b17ce686"
  "wxwidgets3.2 3.2.2+dfsg-2 21cfda00102fcff533956eb7f296d7f6bdb29510eb169637f046b786dd465b8e"
)

if [ -f "$prefix/bin/wx-config" ]; then
  echo "Windows dependencies: reusing $prefix"
  echo "$prefix" >&3
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
# What runs as root makes files every user can read (sudo keeps the
# caller's umask).
as_root() {
  (umask 022 && "${sudo[@]}" "$@")
}

packages=(
  dpkg-dev make cmake xz-utils
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
)
bash "$(dirname "$0")/install-deps.sh" "${packages[@]}"

# Source records of the archive the machine already uses: the same URIs,
# suites and keys as its binary entries, as deb-src.
# The entry is this script's own; one left by an earlier run goes too.
deb_src_list=/etc/apt/sources.list.d/mivochord-deb-src.sources
added_deb_src=no
[ -f "$deb_src_list" ] && added_deb_src=yes
# Removed as soon as the sources are fetched (below), or when the build stops
# before that.
remove_deb_src() {
  if [ "$added_deb_src" = yes ]; then
    as_root rm -f "$deb_src_list"
    as_root apt-get update -q >/dev/null || true
    added_deb_src=no
  fi
}
trap remove_deb_src EXIT
if [ -z "$(apt-cache showsrc wxwidgets3.2 2>/dev/null)" ]; then
  stanzas="$(
    for sources in /etc/apt/sources.list.d/*.sources; do
      [ -f "$sources" ] && [ "$sources" != "$deb_src_list" ] && { cat "$sources"; echo; }
    done | awk '
      BEGIN { RS = ""; FS = "\n" }
      $0 ~ /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|$|\n)/ {
        out = ""
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (line ~ /^Types:/) line = "Types: deb-src"
          out = out line "\n"
        }
        printf "%s\n", out
      }'
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\)[[:space:]]\+\(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
        /etc/apt/sources.list
    fi
  )"
  if [ -z "$stanzas" ]; then
    echo "No Debian archive found in /etc/apt to take the sources from" >&2
    exit 1
  fi
  added_deb_src=yes
  stanzas_file="$(mktemp)"
  printf '%s\n' "$stanzas" >"$stanzas_file"
  as_root install -m 0644 "$stanzas_file" "$deb_src_list"
  rm -f "$stanzas_file"
  as_root apt-get update
fi

mkdir -p "$cache_root"
work="$(mktemp -d "$cache_root/.building-XXXXXX")"
trap 'rm -rf "$work"; remove_deb_src' EXIT
stage="$work/stage"
staged_prefix="$stage$prefix"

# Fetches and unpacks one pinned source package into $work/src, checks its
# .dsc against the pin and records both in the prefix. Prints the unpacked
# folder.
fetch_source() {
  local package="$1" pin version dsc_sha256 folder dsc
  for pin in "${pinned_sources[@]}"; do
    [ "${pin%% *}" = "$package" ] && read -r _ version dsc_sha256 <<<"$pin"
  done
  mkdir -p "$work/src"
  if ! (cd "$work/src" && apt-get source -q --only-source "$package=$version" >&2); then
    echo "The pinned source $package $version is no longer in the archive (it lists:" \
         "$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -V | tr '\n' ' '))." \
         "Pin another version in scripts/build-windows-deps.sh, or fetch this one from" \
         "https://snapshot.debian.org/package/$package/$version/" >&2
    return 1
  fi
  dsc="$work/src/${package}_${version#*:}.dsc"
  if [ "$(sha256sum "$dsc" | cut -d' ' -f1)" != "$dsc_sha256" ]; then
    echo "$(basename "$dsc") is not the pinned one (SHA-256 $dsc_sha256)" >&2
    return 1
  fi
  folder="$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)"
  [ -n "$folder" ] || { echo "apt-get source $package=$version unpacked nothing" >&2; return 1; }
  printf ' %s (= %s) %s\n' "$package" "$version" "$dsc_sha256" >>"$work/sources-built"
  echo "$folder"
}

# Fetched one after another: each appends its line to sources-built.
expat_src="$(fetch_source expat)"
png_src="$(fetch_source libpng1.6)"
wx_src="$(fetch_source wxwidgets3.2)"
remove_deb_src

unset CPPFLAGS LDFLAGS
# Paths under the temporary folder: relative in __FILE__ (wx's log calls
# keep theirs in the library), under a fixed folder in the debug information.
export CFLAGS="-O2 -fmacro-prefix-map=$work/= -fdebug-prefix-map=$work=/usr/src/mivochord-deps"
export CXXFLAGS="$CFLAGS"
# __DATE__ and __TIME__ of one source package: its last changelog entry's.
changelog_time() {
  dpkg-parsechangelog -l "$1/debian/changelog" -S Timestamp
}

export CC="$host-gcc-posix" CXX="$host-g++-posix"
export AR="$host-ar" RANLIB="$host-ranlib" RC="$host-windres" WINDRES="$host-windres"
started=$SECONDS

# expat: the XML parser behind XRC.
export SOURCE_DATE_EPOCH="$(changelog_time "$expat_src")"
expat_dir="$expat_src"
[ -f "$expat_dir/expat/CMakeLists.txt" ] && expat_dir="$expat_dir/expat"
cmake -S "$expat_dir" -B "$work/build-expat" \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_RC_COMPILER="$RC" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
# Debian's security patch tests "#if XML_DTD == 1"; the generated header
# defines XML_DTD without a value.
sed -i 's/^#define XML_DTD[[:space:]]*$/#define XML_DTD 1/' "$work/build-expat/expat_config.h"
cmake --build "$work/build-expat" -j"$jobs"
DESTDIR="$stage" cmake --install "$work/build-expat"

# libpng: the window icons are PNGs.
export SOURCE_DATE_EPOCH="$(changelog_time "$png_src")"
(
  cd "$png_src"
  ./configure --host="$host" --build=x86_64-pc-linux-gnu --prefix="$prefix" \
    --disable-shared --enable-static --disable-dependency-tracking --disable-tools
  make -j"$jobs"
  make install DESTDIR="$stage"
)

# wxMSW: only what the dialog, its XRC layout and its message boxes use (the
# last four features are ones the port does not build without).
# Its install prefix is this fixed folder, whatever the cache's path: it is
# installed into the staging folder under this name and then moved into the
# prefix with expat and libpng (below).
wx_prefix=/usr/local/mivochord-wxmsw
export SOURCE_DATE_EPOCH="$(changelog_time "$wx_src")"
wx_features=(
  xrc dnd ole dataobj listbox button stattext statbmp statline msgdlg image ico_cur wxdib
  uxtheme filesystem streams file ffile textbuf textfile fontenum fontmap intl datetime log
  longlong exceptions dynlib dynamicloader timer stopwatch sysoptions display validators
  accel mousewheel cmdline variant regkey menus menubar textctrl gauge
)
mkdir -p "$work/build-wx"
(
  cd "$work/build-wx"
  "$wx_src/configure" --host="$host" --build=x86_64-pc-linux-gnu --prefix="$wx_prefix" \
    --with-msw --disable-shared --disable-dependency-tracking --enable-pch --disable-debug_flag \
    --disable-all-features --with-zlib=sys --with-expat=sys --with-libpng=sys \
    --without-libjpeg --without-libtiff --without-liblzma --without-libcurl \
    --without-regex --without-opengl --without-nanosvg \
    "${wx_features[@]/#/--enable-}" \
    CPPFLAGS="-I$staged_prefix/include" LDFLAGS="-L$staged_prefix/lib"
  make -j"$jobs"
  make install DESTDIR="$stage"
)
cp -a "$stage$wx_prefix/." "$staged_prefix/"
rm -rf "${stage:?}$wx_prefix"
# wx-config and its config name the fixed prefix: the cache's instead, so
# that they find the libraries there. The headers keep it (wx/setup.h's
# wxINSTALL_PREFIX, which the libraries were built with). Links into it
# (bin/wx-config) become relative.
grep -rlIF "$wx_prefix" "$staged_prefix/bin" "$staged_prefix/lib" | grep -v '\.h$' | while read -r file; do
  sed -i "s|$wx_prefix|$prefix|g" "$file"
done
find "$staged_prefix" -type l -lname "$wx_prefix/*" | while read -r link; do
  target="$staged_prefix$(readlink "$link" | cut -c$((${#wx_prefix} + 1))-)"
  ln -sfn "$(realpath --relative-to="$(dirname "$link")" "$target")" "$link"
done

# The licence texts that go into the program's zip.
install_licence() {
  local name="$1"; shift
  mkdir -p "$staged_prefix/share/licenses/$name"
  cp "$@" "$staged_prefix/share/licenses/$name/"
}
install_licence wxWidgets "$wx_src/docs/licence.txt" "$wx_src/docs/licendoc.txt" \
  "$wx_src/docs/preamble.txt" "$wx_src/docs/lgpl.txt"
# Notices in two of wxWidgets' files that are linked in, which ask to go with
# every copy: the Unicode, Inc. mapping tables behind the code-page
# conversions (src/common/unictabl.inc), and the scoped pointer after Boost's
# (include/wx/scopedptr.h). Each file's opening comment, as it is.
install_notice() {
  local source="$1" range="$2" marker="$3" output="$staged_prefix/share/licenses/wxWidgets/$4"
  sed -n "$range" "$source" >"$output"
  grep -qF "$marker" "$output" || { echo "$source: no notice \"$marker\"" >&2; exit 1; }
}
install_notice "$wx_src/src/common/unictabl.inc" '1,/\*\//p' 'Unicode, Inc. hereby grants' unictabl-notice.txt
install_notice "$wx_src/include/wx/scopedptr.h" '1,/^#ifndef/{/^#ifndef/!p}' 'this copyright notice appears' \
  scopedptr-notice.txt
install_licence expat "$expat_dir/COPYING"
install_licence libpng "$png_src/LICENSE"

# Text files (wx-config and its config, .la, .pc) may name the staging folder,
# from the flags that found expat and libpng; binaries name it only in their
# debug paths, which are left as they are.
grep -rlIF "$staged_prefix" "$staged_prefix/bin" "$staged_prefix/lib" | while read -r file; do
  sed -i "s|$staged_prefix|$prefix|g" "$file"
done
# A header the build preprocesses (wx/msw/rcdefs.h) names the temporary
# folder in its line markers: the fixed name of the flags instead.
grep -rlIF "$work" "$staged_prefix" | while read -r file; do
  sed -i "s|$work|/usr/src/mivochord-deps|g" "$file"
done
# What the prefix was built from, and with.
mkdir -p "$staged_prefix/share/mivochord"
{
  echo "Windows-Dependency-Sources:"
  cat "$work/sources-built"
  echo "Windows-Dependency-Tools:"
  dpkg-query -W -f=' ${Package} (= ${Version})\n' "${packages[@]}" mingw-w64-x86-64-dev gcc-mingw-w64-base \
    gcc-mingw-w64-x86-64-posix-runtime | LC_ALL=C sort
} >"$staged_prefix/share/mivochord/buildinfo"
# A prefix that is there without wx-config is one left unfinished.
rm -rf "$prefix"
mv "$staged_prefix" "$prefix"
echo "Windows dependencies built in $((SECONDS - started)) s: $prefix"
echo "$prefix" >&3
