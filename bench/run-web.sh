#!/usr/bin/env bash
# The browser page against mivo-convert: builds the preset "bench"
# (build-bench/) and the page (scripts/build-web.sh into build-web/bench-page),
# writes the ~100 MB format-1 file and the 1,000-file batch to tmpfs, and
# prints for each, in interleaved rounds, mivo-convert --jobs 1, its default
# and the page in headless Chromium from pressing 変換 to the download (see
# bench/web_rounds.js), then the page's peak memory.
# Figures only; nothing passes or fails.
#
#   bash bench/run-web.sh [ROUNDS]     (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"

cmake --preset bench >/dev/null
cmake --build build-bench -j4 --target mivo-convert mivo-generate >/dev/null
MIVO_JOBS=4 bash scripts/build-web.sh build-web/bench-page >/dev/null
bin=build-bench
work=$(mktemp -d /dev/shm/mivo-web-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "large file: $("$bin/bench/mivo-generate" --large "$work/large.mid")"
node bench/web_rounds.js --page build-web/bench-page --convert "$bin/cli/mivo-convert" --rounds "$rounds" \
  --file "$work/large.mid"
rm -f "$work"/Mivo_*
echo
mkdir "$work/batch"
echo "batch: $("$bin/bench/mivo-generate" --batch "$work/batch")"
node bench/web_rounds.js --page build-web/bench-page --convert "$bin/cli/mivo-convert" --rounds "$rounds" \
  --batch "$work/batch"
