#!/usr/bin/env bash
# Packs the browser page as the release ships it:
# dist/MivoChord_Volume_Converter-<version>-web.zip, one folder holding the
# page (scripts/build-web.sh) with the project's licence and fflate's.
# Reproducible as the other artefacts: fixed modes, every file dated
# SOURCE_DATE_EPOCH (default: the commit's time), one order, no extra
# fields; the page's build names no folder of the build machine.
# Run by scripts/release.sh; MIVO_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh zip unzip
version=$(sed -n 's/^project(MivoVolumeConverter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=MivoChord_Volume_Converter-$version-web
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"

stage_root=build-web/release
rm -rf "$stage_root"
mkdir -p "$stage_root"
bash scripts/build-web.sh "$stage_root/$name"

stage="$stage_root/$name"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p dist
zip_file="$root/dist/$name.zip"
rm -f "$zip_file"
(cd "$stage_root" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zip_file" -@)
echo "Packed dist/$name.zip:"
unzip -l "$zip_file" | sed -n '4,$p' | head -n -2
