#!/usr/bin/env bash
# Builds every artefact of the checked-out commit into dist/, and nothing
# else there:
#   MivoChord_Volume_Converter-<version>-win64.zip        the Windows programs
#   MivoChord_Volume_Converter-<version>-win64-setup.exe  their installer
#   mivochord-volume-converter_<version>_amd64.deb         the Linux package
#   mivochord-volume-converter_<version>.dsc, .tar.xz      its source package
#   mivochord-volume-converter_<version>_source.changes    (debian/), and
#                                                          the source upload
#   MivoChord_Volume_Converter-<version>-web.zip           the browser page
#   MivoChord_Volume_Converter-<version>.buildinfo         what they were built
#                                                          from (Debian's format)
#   SHA256SUMS                                             of all of them
# Installs what it needs on a fresh Debian 12 machine (root, or sudo), like
# the other commands.
#
# Reproducible: every date inside is the commit's time (SOURCE_DATE_EPOCH),
# build paths are mapped away (MIVO_RELEASE), every file and folder shipped
# has a fixed mode (not the umask's), the programs name the commit (the same
# in every build of it), and the wxMSW build names no folder of the build
# machine, so another clone of the same commit, by anyone, in any folder,
# gives the same bytes (tests/package/release_test.sh checks that). The
# Linux build is the preset "release" (build-release-linux/), the Windows one
# the preset "windows-release" (build-release-windows/); the wxMSW cache of
# scripts/build-windows-deps.sh is shared with the other builds.
#
# MIVO_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs="${MIVO_JOBS:-$(nproc)}"

# The commit, from git or, in a tree from git archive, from res/commit.txt.
read -r commit commit_time < <(bash scripts/lib/source-commit.sh) ||
  { echo "release.sh: the tree's commit is not known" >&2; exit 1; }
# Every date inside is the commit's, unless the caller chose one (a
# packager's SOURCE_DATE_EPOCH, as dpkg-buildpackage sets it).
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$commit_time}"
# The tools' dates and their sorting alike for every builder.
export TZ=UTC LC_ALL=C.UTF-8
# The release's own flags (cmake/Hardening.cmake's, the build type's), not a
# packager's: CFLAGS and the like from `dpkg-buildflags --export` would add
# -g (build IDs that differ) and, in the cross build, linker options MinGW-w64
# does not know; DEB_*_MAINT_* and DEB_BUILD_OPTIONS would change the
# hardening flags.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS DEB_BUILD_OPTIONS
for variable in $(compgen -e); do
  case "$variable" in DEB_*FLAGS*|DEB_BUILD_MAINT_OPTIONS) unset "$variable" ;; esac
done
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ] &&
   [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the working tree has changes not committed; the artefacts are of the tree, not of the commit ${commit:0:12}" >&2
fi

bash scripts/install-deps.sh
rm -rf dist
mkdir dist

# --- Linux: the .deb --------------------------------------------------------
linux=build-release-linux
cmake --preset release
cmake --build --preset release -j"$jobs"
rm -rf "$linux/packages"
# Under umask 022 whatever the caller's: CPack's ar writer records the
# modes its member files got from the umask (cmake/PackageModes.cmake sets
# the packed folders' own).
(cd "$linux" && umask 022 && cpack -G DEB -B "$root/$linux/packages")
cp "$linux"/packages/*.deb dist/

# --- The source package -------------------------------------------------------
# debian/ builds the .deb with dh (dpkg-buildpackage -us -uc; tested by
# tests/package/release_test.sh); the release's .deb is CPack's above, which
# names the commit in its changelog. The source is the commit's tree as
# git archive gives it (res/commit.txt filled in), or, in a tree unpacked
# from such an archive, that tree without the build folders; with fixed
# modes and dates, so that its tarball is the same for every builder.
package=mivochord-volume-converter
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
source_work=$(mktemp -d)
trap 'rm -rf "$source_work"' EXIT
source_tree="$source_work/$package-$version"
mkdir "$source_tree"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  git archive "$commit" | tar -x -C "$source_tree"
else
  # (What .gitignore names: build folders, dist/, the page's npm packages.)
  tar -c --exclude='./build*' --exclude=./out --exclude=./dist --exclude=./web/node_modules --exclude=./.cache \
    --exclude='./obj-*' . | tar -x -C "$source_tree"
fi
chmod -R u=rwX,go=rX "$source_tree"
find "$source_tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$source_work" && dpkg-source -b "$package-$version" >/dev/null)
(cd "$source_tree" && dpkg-genchanges -S -O"../${package}_${version}_source.changes" >/dev/null)
cp "$source_work/${package}_$version.dsc" "$source_work/${package}_$version.tar.xz" \
   "$source_work/${package}_${version}_source.changes" dist/

# --- Windows: the zip and the installer --------------------------------------
MIVO_RELEASE=ON MIVO_JOBS="$jobs" bash scripts/build-windows.sh

# --- The browser page: its zip ------------------------------------------------
MIVO_JOBS="$jobs" bash scripts/pack-web.sh

# --- What they were built from, and the sums ----------------------------------
deps=$(bash scripts/build-windows-deps.sh | tail -n 1)
python3 scripts/lib/release-buildinfo.py "$version" "$commit" "$deps/share/mivochord/buildinfo" \
  "dist/MivoChord_Volume_Converter-$version.buildinfo" dist/*.zip dist/*-setup.exe dist/*.deb \
  dist/*.dsc dist/*.tar.xz dist/*.changes
(cd dist && sha256sum -- *.zip *-setup.exe *.deb *.dsc *.tar.xz *.changes *.buildinfo >SHA256SUMS)
# Readable by everyone, whatever the builder's umask, as they are published.
chmod 0755 dist
chmod 0644 dist/*
echo "release.sh: dist/ holds:"
(cd dist && ls -l && cat SHA256SUMS)
