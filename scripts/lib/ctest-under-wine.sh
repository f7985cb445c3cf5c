#!/usr/bin/env bash
# Runs the tests of a Windows build with ctest (under Wine, the build's
# emulator) and gives a second try only to what Wine itself got wrong: now
# and then, under load, Wine fails to start a program ("wine: could not
# load kernel32.dll" and its kin, or no word at all), or a program it
# leaves behind holds an end-to-end test's output open past the test's time
# after the scenario has passed, which is no fault of the program either.
# When every failed test's output shows such a failure, the failed tests run
# once more; when any test failed in another way, the run fails at once,
# with no second try that could let a fault showing one time in two pass.
#
# Usage: ctest-under-wine.sh CTEST_ARGUMENTS... (which name the build:
# --preset windows, or --test-dir FOLDER)
set -euo pipefail
results=$(mktemp)
trap 'rm -f "$results"' EXIT

ctest --output-on-failure --output-junit "$results" "$@" && exit 0

# Passes when there are failures and each shows a failure of Wine's own.
if python3 - "$results" <<'PY'; then
import re
import sys
import xml.etree.ElementTree as tree

wine_failed_to_start = re.compile(
    r"wine: (could not load (kernel32|kernelbase|ntdll)|failed to load .*ntdll|failed to initialize)"
    r"|wine client error")
# An end-to-end scenario that reported every check passed (the program's
# exit status among them) and still failed ran out of time, held up by a
# Wine process left behind that keeps the test's output open: Wine's, too.
scenario_passed_then_held = re.compile(r"^[a-z-]+: [1-9][0-9]* passed, 0 failed$", re.MULTILINE)


def wines_own(case):
    output = case.findtext("system-out") or ""
    # Every test program prints before it tests (GoogleTest its filter, a
    # script its scenario): one that failed with no output at all was never
    # started, and Wine did not say why.
    if wine_failed_to_start.search(output) or not output.strip():
        return True
    # The test failed with every check of its scenario passed: only a time
    # out is left, which ctest's report does not tell apart.
    return bool(scenario_passed_then_held.search(output))


failed = [case for case in tree.parse(sys.argv[1]).iter("testcase") if case.get("status") == "fail"]
own = [case.get("name") for case in failed if not wines_own(case)]
for name in own:
    print(f"ctest-under-wine.sh: {name} failed, not for Wine's start-up", file=sys.stderr)
sys.exit(0 if failed and not own else 1)
PY
  echo "ctest-under-wine.sh: what failed was Wine's own; the failed tests once more" >&2
  ctest --output-on-failure "$@" --rerun-failed
else
  exit 1
fi
