#!/usr/bin/env bash
# The table every front end reads alike (tests/data/front_ends.json), read by
# the built picturetext as a user runs it: `decode` of each text input on
# standard input, which gives the listing of the text it holds or the fault's
# message (which says where), and `encode --background` of the table's
# picture for each spelling.
# Usage: front_ends_test.sh PATH-TO-PICTURETEXT PATH-TO-TABLE
set -u
picturetext=$1
table=$2
picture=$(dirname "$table")/$(jq -r .picture "$table")
# shellcheck source=tests/shell_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../shell_helpers.sh"

field() { # INDEX-EXPRESSION FIELD: the field as it is, no newline added
    jq -j "$1.$2" "$table"
}

for ((i = 0; i < $(jq '.texts | length' "$table"); i++)); do
    case=".texts[$i]"
    name=$(field "$case" name)
    field "$case" input >"$work/input"
    "$picturetext" decode <"$work/input" >"$work/listing" 2>"$work/error"
    status=$?
    if jq -e "$case | has(\"text\")" "$table" >/dev/null; then
        field "$case" text | "$picturetext" decode >"$work/expected"
        ((status == 0)) && cmp -s "$work/listing" "$work/expected" ||
            fail "$name: status $status, $(head -c 200 "$work/error")"
    else
        expected="picturetext: $(field "$case" message)"
        ((status == 1)) && [ "$(cat "$work/error")" = "$expected" ] ||
            fail "$name: status $status, '$(cat "$work/error")', not '$expected'"
    fi
done

# The listing's last line is the last pixel, in the clear half.
for ((i = 0; i < $(jq '.backgrounds | length' "$table"); i++)); do
    case=".backgrounds[$i]"
    spelling=$(field "$case" spelling)
    "$picturetext" encode --background "$spelling" "$picture" >"$work/text" 2>"$work/error"
    status=$?
    if jq -e "$case | has(\"colour\")" "$table" >/dev/null; then
        colour=$(field "$case" colour)
        expected="$((16#${colour:0:2})) $((16#${colour:2:2})) $((16#${colour:4:2}))"
        seen=$("$picturetext" decode "$work/text" | sed -n '1p;$p' | tr '\n' ,)
        ((status == 0)) && [ "$seen" = "0 0 128,$expected," ] ||
            fail "--background '$spelling': status $status, pixels $seen, not 0 0 128,$expected"
    else
        ((status == 2)) && grep -q -e "--background" "$work/error" ||
            fail "--background '$spelling': status $status, $(head -c 200 "$work/error")"
    fi
done

((failures == 0)) || exit 1
