#!/usr/bin/env bash
# Builds the project and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset default -j"$(nproc)"
# The engine on POSIX alone (platform/linux/ left out), as a port to another
# POSIX system would build it, and its tests: what Linux adds stays in
# platform/linux/. It needs nothing scripts/build.sh has not installed.
cmake --preset posix-generic
cmake --build --preset posix-generic -j"$(nproc)"
ctest --preset posix-generic -j"$(nproc)"
# The Windows build (cross-built, the zip packed) and its tests under Wine,
# one at a time: a Wine program that outlives its test (the desktop process
# a GUI test's program starts) holds that test's output open for as long as
# other Wine programs run. One at a time they take about 20 seconds.
# Failed tests run once more only when Wine itself failed to start a
# program ("could not load kernel32.dll"), or a Wine process left behind
# held a passed scenario's test open past its time, which is no fault of
# the program; any other failure fails at once
# (scripts/lib/ctest-under-wine.sh).
bash scripts/build-windows.sh
bash scripts/lib/ctest-under-wine.sh --preset windows
# The release's artefacts, built into dist/ and checked as a user meets them
# (the installer under Wine, the source package built with
# dpkg-buildpackage), then built once more from the commit as a packager who
# is not root would (a user of its own with sudo, umask 077, a git archive
# tarball in a folder named with "(" and a space, dpkg-buildflags exported,
# another home and cache, half the CPUs) and compared byte for byte: this
# builds wxMSW once more, into the stranger's cache.
bash scripts/release.sh
bash tests/package/release_test.sh
# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# engine, fault and command-line tests under ThreadSanitizer, then a minute of
# fuzzing the scan.
bash scripts/test-sanitizers.sh
bash scripts/test-threads.sh
bash scripts/fuzz.sh 60
