# Sourced by the shell tests: fail records a failed check and goes on, so that
# one run reports every check that fails; finish_checks ends the test with the
# outcome, printing its summary line when every check passed.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish_checks() {
  if [ "$failures" -ne 0 ]; then
    exit 1
  fi
  echo "$1"
}
