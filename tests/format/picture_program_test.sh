#!/usr/bin/env bash
# Runs the built program and checks what it writes and how it ends.
# Usage: picture_program_test.sh PATH-TO-PICTURE GOLDEN-LISTING
set -u
picture=$1
golden=$2
# shellcheck source=tests/shell_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../shell_helpers.sh"

"$picture" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ -s "$work/err" ] && fail "unexpected standard error: $(head -c 200 "$work/err")"

cmp -s "$work/out" "$golden" || fail "listing differs from $golden: $(cmp "$work/out" "$golden" 2>&1)"

for args in "x" "-h --help" "$(printf 'a%.0s ' {1..300})" "'' /dev/null -"; do
    # shellcheck disable=SC2086
    eval "\"\$picture\" $args" >"$work/args" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status with arguments: ${args:0:40}"
    cmp -s "$work/out" "$work/args" || fail "output changes with arguments: ${args:0:40}"
done

check_write_error() { # description, expected reason, then the command's redirections
    local what=$1 reason=$2
    shift 2
    "$@" 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$what: exit status $status, expected 1"
    expected="picture: write error: $reason"
    [ "$(cat "$work/err")" = "$expected" ] || fail "$what: standard error '$(cat "$work/err")', expected '$expected'"
}
if [ -w /dev/full ]; then
    check_write_error "/dev/full" "No space left on device" sh -c '"$1" >/dev/full' sh "$picture"
fi
check_write_error "closed standard output" "Bad file descriptor" sh -c '"$1" >&-' sh "$picture"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
