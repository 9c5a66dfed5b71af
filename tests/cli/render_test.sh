#!/usr/bin/env bash
# picturetext render and encode --data-url as a user runs them: what each
# form writes for the same picture, where a picture comes from, and misuse.
# Usage: render_test.sh PATH-TO-PICTURETEXT PATH-TO-LISTING
set -u
picturetext=$1
listing=$2
# shellcheck source=tests/shell_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../shell_helpers.sh"

"$picturetext" encode "$listing" >"$work/text" || fail "encode of the listing"
"$picturetext" png --scale 1 "$work/text" >"$work/picture.png" || fail "png of the text"
url=$("$picturetext" render "$work/text")
[[ $url =~ ^data:image/webp\;base64,[A-Za-z0-9+/=]+$ ]] || fail "render: not a WebP data URL: $url"

# The same picture as a text, a listing, a PNG or standard input gives the
# same data URL.
for source in "$listing" "$work/picture.png" - ; do
    [ "$("$picturetext" render "$source" <"$work/text")" = "$url" ] ||
        fail "render $source: another data URL"
done

# Every form carries the data URL, and --size sets the SVG's size.
svg=$("$picturetext" render --svg --size 320x200 "$work/text")
[[ $svg == "<svg "*"width='320' height='200'"*"href='$url'/></svg>" ]] ||
    fail "render --svg --size 320x200: $svg"
css=$("$picturetext" render --css --size 16x9 "$work/text")
[[ $css == "aspect-ratio:16/9;background:url(\"data:image/svg+xml,%3Csvg "* ]] ||
    fail "render --css: $css"
[[ $css == *"$url"* ]] || fail "render --css lacks the data URL"
soft=$("$picturetext" render --soft "$work/text")
[[ $soft == "data:image/svg+xml,"*feGaussianBlur*"$url"* ]] || fail "render --soft: $soft"
clear=$("$picturetext" render --transparent "$work/text")
[ "$clear" != "$url" ] || fail "render --transparent: the same data URL as opaque"

# A --json record carries the data URL render writes for its text, clear
# black and all.
record=$("$picturetext" encode --json --data-url --transparent "$listing")
jq -j .text <<<"$record" >"$work/record.txt"
[ "$(jq -r .data_url <<<"$record")" = "$("$picturetext" render --transparent "$work/record.txt")" ] ||
    fail "encode --json --data-url: $record"
# A safe text that declares its black clear (a picture half clear) is
# rendered so without being told; its plain twin only when told.
clearPicture=$(dirname "$listing")/half_clear.png
"$picturetext" encode --form safe --transparent "$clearPicture" >"$work/safe.txt"
"$picturetext" encode --transparent "$clearPicture" >"$work/plain.txt" 2>/dev/null
declared=$("$picturetext" render "$work/safe.txt")
[ "$declared" = "$("$picturetext" render --transparent "$work/plain.txt")" ] ||
    fail "render of a safe text declaring clear black: $declared"
[ "$declared" != "$("$picturetext" render "$work/plain.txt")" ] ||
    fail "render of a plain text: clear black untold"
[ "$(jq -r 'has("data_url")' <<<"$("$picturetext" encode --json "$listing")")" = false ] ||
    fail "encode --json carries a data URL unasked"

# Misuse ends with status 2 and a word on what to do.
while IFS='|' read -r arguments why; do
    # shellcheck disable=SC2086 # the arguments are words
    "$picturetext" $arguments "$work/text" >"$work/out" 2>"$work/error"
    status=$?
    [ "$status" = 2 ] || fail "$arguments: status $status, not 2 ($why)"
    [ -s "$work/out" ] && fail "$arguments: wrote $(head -c 80 "$work/out")"
    grep -qF -- "$why" "$work/error" || fail "$arguments: $(cat "$work/error")"
done <<'CASES'
render --svg --css|cannot be used together
render --size 320x200|--size draws an SVG
render --svg --size 320|takes WIDTHxHEIGHT
render --svg --size 0x10|--size takes a whole number from 1
render --css --size 10x|--size takes a whole number from 1
encode --data-url|give --json with it
png --soft|unknown option
CASES

((failures == 0)) && echo "render: all passed"
exit $((failures > 0))
