#!/usr/bin/env bash
# Builds the project and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset default -j"$(nproc)"
# The Windows build (cross-built, the zip packed) and its tests under Wine,
# one at a time: a Wine program that outlives its test (the desktop process
# a GUI test's program starts) holds that test's output open for as long as
# other Wine programs run. One at a time they take about 20 seconds.
# Failed tests run once more only when Wine itself failed to start a
# program ("could not load kernel32.dll"), which is no fault of the
# program; any other failure fails at once (scripts/lib/ctest-under-wine.sh).
bash scripts/build-windows.sh
bash scripts/lib/ctest-under-wine.sh --preset windows
# The release's artefacts, built into dist/ and checked as a user meets them,
# then built once more from the commit as a stranger would (another folder,
# home and cache, umask, half the CPUs) and compared byte for byte: this
# builds wxMSW once more, into the stranger's cache.
bash scripts/release.sh
bash tests/package/release_test.sh
# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# engine, fault and command-line tests under ThreadSanitizer, then a minute of
# fuzzing the scan.
bash scripts/test-sanitizers.sh
bash scripts/test-threads.sh
bash scripts/fuzz.sh 60
