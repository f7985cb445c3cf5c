#!/usr/bin/env bash
# Builds the browser page into dist/web/ (or the folder given): a folder of
# static files that works opened from the disk (file://) as on any static
# host. Installs what it needs (emscripten, Node and the page's npm
# packages), as every script does; builds in build-web/.
#   build-web.sh [OUT]      MIVO_JOBS sets the parallel jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-dist/web}"
bash scripts/install-deps.sh cmake make gettext emscripten nodejs
bash scripts/lib/web-npm.sh
# Debian's emscripten runs its JavaScript passes with the machine's node,
# which finds Debian's acorn only here when it is not Debian's own node.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build-web
cmake --build build-web -j"${MIVO_JOBS:-$(nproc)}"
rm -rf "$out"
mkdir -p "$(dirname "$out")"
cp -r build-web/page "$out"
echo "build-web.sh: the page is $(realpath "$out")/index.html"
