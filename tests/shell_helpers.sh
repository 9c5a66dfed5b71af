# shellcheck shell=bash
# Sourced by the shell tests: a folder of the test's own, removed however the
# test ends, and fail, which reports a check and counts it, so that one run
# shows every check that failed rather than the first. Each test ends with
# its own verdict on $failures.
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
