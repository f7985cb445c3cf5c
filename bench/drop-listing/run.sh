#!/usr/bin/env bash
# Builds the drop-listing benchmark (preset "drop-listing", release, in
# build-drop-listing/) and runs it under Xvfb: how long the dialog takes to
# list a drop of 99,999 paths.
#   bash bench/drop-listing/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset drop-listing >/dev/null
cmake --build --preset drop-listing -j"$(nproc)" --target mivo-bench-drop-listing >/dev/null
echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) logical CPUs"
NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-drop-listing/bench/drop-listing/mivo-bench-drop-listing
