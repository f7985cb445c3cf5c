#!/usr/bin/env bash
# The quick round while developing: the Linux build in build/ (the preset
# "default", as scripts/build.sh configures it) and its tests, nothing else:
# no package installation, no Windows build, no sanitizers, no fuzzing.
# Arguments go to ctest, e.g. `-R engine.` for the engine's cases alone.
#
# MIVO_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${MIVO_JOBS:-$(nproc)}"
cmake --preset default
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs" "$@"
