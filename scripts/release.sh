#!/usr/bin/env bash
# Builds every artefact of the checked-out commit into dist/, and nothing
# else there:
#   MivoChord_Volume_Converter-<version>-win64.zip        the Windows programs
#   MivoChord_Volume_Converter-<version>-win64-setup.exe  their installer
#   mivochord-volume-converter_<version>_amd64.deb         the Linux package
#   MivoChord_Volume_Converter-<version>-web.zip           the browser page
#   SHA256SUMS                                             of the four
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

export SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
# The tools' dates and their sorting alike for every builder.
export TZ=UTC LC_ALL=C.UTF-8
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the working tree has changes not committed; the artefacts are of the tree, not of the commit" >&2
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

# --- Windows: the zip and the installer --------------------------------------
MIVO_RELEASE=ON MIVO_JOBS="$jobs" bash scripts/build-windows.sh

# --- The browser page: its zip ------------------------------------------------
MIVO_JOBS="$jobs" bash scripts/pack-web.sh

# --- The sums ---------------------------------------------------------------
(cd dist && sha256sum -- *.zip *-setup.exe *.deb >SHA256SUMS)
echo "release.sh: dist/ holds:"
(cd dist && ls -l && cat SHA256SUMS)
