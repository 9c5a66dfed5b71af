#!/usr/bin/env bash
# Runs the Makefile and the package script the way a user does, in build
# folders of its own: the program alone, configuring again after a failed
# configure, a text of one's own, and the package checks.
# Usage: front_door_test.sh SOURCE-DIR PATH-TO-PICTURE PATH-TO-PICTURETEXT
set -u
source=$1
picture=$2
picturetext=$3
# shellcheck source=tests/shell_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../shell_helpers.sh"
# The outer make's flags (jobserver, directory announcements) are not a user's.
unset MAKEFLAGS MAKELEVEL MFLAGS
frontDoor() { # make arguments...; the listing or nothing on standard output
    make -s -C "$source" BUILD="$work/build" "$@" 2>"$work/make.err"
}

"$picture" >"$work/reference"

# The program alone: no package the tools or tests need is looked for, and
# `make -s -C` adds nothing to the listing.
frontDoor run CMAKE_ARGS="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON" \
    >"$work/listing" || fail "make run: $(tail -n 3 "$work/make.err")"
cmp -s "$work/listing" "$work/reference" || fail "make -s -C DIR run: $(wc -l <"$work/listing") lines, not the listing"

# A configure that failed is run again rather than left half done.
frontDoor run TEXT="$work/none.txt" >/dev/null && fail "a missing TEXT file configured"
grep -q "no file '$work/none.txt'" "$work/make.err" || fail "missing TEXT: $(grep -m 1 . "$work/make.err")"
rm -rf "$work/build/run"
frontDoor run CMAKE_ARGS=-DPICTURE_TEXT="$work/none.txt" >/dev/null && fail "a missing PICTURE_TEXT configured"
[ -f "$work/build/run/CMakeCache.txt" ] || fail "the failed configure left no cache; nothing was tested"
frontDoor run CMAKE_ARGS=-DPICTURE_TEXT= >"$work/listing" ||
    fail "make run after a failed configure: $(tail -n 3 "$work/make.err")"
cmp -s "$work/listing" "$work/reference" || fail "make run after a failed configure: not the listing"

# A text of one's own: the program's own text gives its own listing; the
# text of another picture gives that picture.
"$picturetext" encode "$work/reference" >"$work/own.txt" || fail "picturetext encode of the listing"
frontDoor run TEXT="$work/own.txt" >"$work/listing" || fail "TEXT=own.txt: $(tail -n 3 "$work/make.err")"
# Configured and built afresh, and still nothing but the listing.
[ -s "$work/make.err" ] && fail "make -s run wrote to standard error: $(head -n 3 "$work/make.err")"
cmp -s "$work/listing" "$work/reference" || fail "TEXT with the program's own text: another listing"
tac "$work/reference" >"$work/upside-down"
"$picturetext" encode --exact "$work/upside-down" >"$work/other.txt" || fail "picturetext encode of another picture"
frontDoor run TEXT="$work/other.txt" >"$work/listing" || fail "TEXT=other.txt: $(tail -n 3 "$work/make.err")"
cmp -s "$work/listing" "$work/upside-down" || fail "TEXT with another picture's text: not that picture"

# Every form a reader takes: literals over several lines, CRLF, the safe
# form, a name with spaces in a folder with spaces; each in the same
# configured folder, and none leaves another behind.
mkdir -p "$work/a folder"
"$picturetext" encode --exact --cxx "$work/upside-down" >"$work/literal.txt"
printf '%s\r\n' "$(cat "$work/other.txt")" >"$work/crlf.txt"
"$picturetext" encode --exact --form safe "$work/upside-down" >"$work/a folder/my safe text.txt"
for name in literal.txt crlf.txt "a folder/my safe text.txt"; do
    frontDoor run TEXT="$work/$name" >"$work/listing" || fail "TEXT=$name: $(tail -n 3 "$work/make.err")"
    cmp -s "$work/listing" "$work/upside-down" || fail "TEXT=$name: not that picture"
done

# Texts the program cannot carry stop with the reader's one line, the offset
# as a number, and nothing written or left behind.
own=$(cat "$work/own.txt")
safe=$(cat "$work/a folder/my safe text.txt")
refused() { # name text expected
    printf %s "$2" >"$work/$1.txt"
    frontDoor run TEXT="$work/$1.txt" >"$work/listing" && fail "TEXT=$1.txt was accepted"
    [ -s "$work/listing" ] && fail "TEXT=$1.txt: a listing was written"
    grep -qF "$3" "$work/make.err" || fail "TEXT=$1.txt: no '$3' in: $(cat "$work/make.err")"
    (($(wc -l <"$work/make.err") <= 3)) || fail "TEXT=$1.txt: $(wc -l <"$work/make.err") lines said"
}
refused control $'q](5\001f]Ec4' "character 0x01 at offset 4 is not a digit"
refused high $'q](5f]Ec4\200' "character 0x80 at offset 9 is not a digit"
refused two-newlines "${own:0:20}&"$'\n\n' "character 0x0A at offset 21 is not a digit"
refused empty "" "text is empty"
refused one-character "${own:0:1}" "ends after 1 characters"
refused first-150 "${own:0:150}" "text: ends after 150 characters, before the last pixel"
refused one-over "${own}x" "1 character left over after the last pixel, from offset 310"
refused slot-97 "$(printf '%20000s' '')" "pixel 93 needs a colour slot"
typo='!'
[ "${safe:5:1}" = '!' ] && typo='#'
refused safe-typo "${safe:0:5}$typo${safe:6}" "safe text: the check at offset $((${#safe} - 2)) does not match"
leftovers=$(cd "$work/build" && ls -d text-* 2>/dev/null)
[ -z "$leftovers" ] || fail "make run left folders behind: $leftovers"

# The package script: present, provided by another package, missing, unknown.
printf 'present make g++\nprovided awk\nmissing make no-such-package-q\n' >"$work/packages.txt"
chmod a+r "$work/packages.txt"
chmod a+x "$work"
need() { PACKAGE_LIST="$work/packages.txt" "$source/scripts/need-packages" "$@" 2>"$work/need.err"; }
need present provided || fail "need-packages: installed packages reported missing: $(cat "$work/need.err")"
need unknown
[ $? -eq 2 ] || fail "need-packages: an unknown purpose did not exit 2"
if [ "$(id -u)" -ne 0 ]; then
    need missing && fail "need-packages: a missing package passed"
    [ "$(cat "$work/need.err")" = "sudo apt-get install no-such-package-q" ] ||
        fail "need-packages: said '$(cat "$work/need.err")'"
elif command -v setpriv >/dev/null; then
    # As root it would install; as another user it prints the command to run.
    setpriv --reuid=65534 --regid=65534 --clear-groups env PACKAGE_LIST="$work/packages.txt" \
        "$source/scripts/need-packages" missing 2>"$work/need.err" && fail "need-packages: a missing package passed"
    [ "$(cat "$work/need.err")" = "sudo apt-get install no-such-package-q" ] ||
        fail "need-packages: said '$(cat "$work/need.err")'"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
