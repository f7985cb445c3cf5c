#!/usr/bin/env bash
# Runs the tests of a Windows build with ctest (under Wine, the build's
# emulator) and gives a second try only to what Wine itself got wrong: now
# and then, under load, Wine fails to start a program ("wine: could not
# load kernel32.dll" and its kin), which is no fault of the program. When
# every failed test's output shows such a failure, the failed tests run once
# more; when any test failed in another way, the run fails at once, with no
# second try that could let a fault showing one time in two pass.
#
# Usage: ctest-under-wine.sh CTEST_ARGUMENTS... (which name the build:
# --preset windows, or --test-dir FOLDER)
set -euo pipefail
results=$(mktemp)
trap 'rm -f "$results"' EXIT

ctest --output-on-failure --output-junit "$results" "$@" && exit 0

# Passes when there are failures and each shows Wine's start-up failure.
if python3 - "$results" <<'PY'; then
import re
import sys
import xml.etree.ElementTree as tree

wine_failed_to_start = re.compile(
    r"wine: (could not load (kernel32|kernelbase|ntdll)|failed to load .*ntdll|failed to initialize)"
    r"|wine client error")
failed = [case for case in tree.parse(sys.argv[1]).iter("testcase") if case.get("status") == "fail"]
own = [case.get("name") for case in failed if not wine_failed_to_start.search(case.findtext("system-out") or "")]
for name in own:
    print(f"ctest-under-wine.sh: {name} failed, not for Wine's start-up", file=sys.stderr)
sys.exit(0 if failed and not own else 1)
PY
  echo "ctest-under-wine.sh: Wine failed to start a program; the failed tests once more" >&2
  ctest --output-on-failure "$@" --rerun-failed
else
  exit 1
fi
