#!/usr/bin/env bash
# Builds the project and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# engine, fault and command-line tests under ThreadSanitizer, then a minute of
# fuzzing the scan.
bash scripts/test-sanitizers.sh
bash scripts/test-threads.sh
bash scripts/fuzz.sh 60
