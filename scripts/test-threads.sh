#!/usr/bin/env bash
# Builds the engine, the command line and their tests with ThreadSanitizer
# (the "tsan" preset, build-tsan/, no desktop program) and runs the engine,
# fault and command-line tests under it: the run's workers share the list,
# the run's state and the file system, and the first data race or lock-order
# report stops the program that made it, so its test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
ctest --preset tsan -j"$(nproc)" "$@"
