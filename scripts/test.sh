#!/usr/bin/env bash
# Builds the project and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The Windows build (cross-built, the zip packed) and its tests under Wine.
bash scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# minute of fuzzing the scan.
bash scripts/test-sanitizers.sh
bash scripts/fuzz.sh 60
