#!/usr/bin/env bash
# picturetext encode of files the readers must undo before fitting
# (same_file_pictures.sh) gives the text of the same pixels already undone
# by other means: an oriented JPEG as its stored pixels turned upright by
# vips' own operations, a colour profile or CMYK as lcms2's own tool (tificc,
# relative colorimetric to its sRGB) converts the decoded samples, and a
# large JPEG or WebP as decoded whole, so that no shrinking while loading
# makes the text one that a browser or Pillow, decoding at full size, could
# not give.
# Usage: same_file_test.sh PATH-TO-PICTURETEXT   (needs vips, exiftool, tificc)
set -u
picturetext=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/shell_helpers.sh
source "$here/../shell_helpers.sh"
bash "$here/same_file_pictures.sh" "$work" >/dev/null || exit 1
cd "$work" || exit 1

# The pixels the reader should fit, written as a PNG with no metadata.
undone() { # NAME OUT
    case $1 in
    orientation-*) bash "$here/turned.sh" "$1" "$2" "$(cat "$1.turn")" ;;
    display-p3.png | cmyk*.jpg)
        # Stood upright first by one vips operation, which keeps the profile.
        local tagged=$1 operation argument
        if [ -e "$1.turn" ]; then
            read -r operation argument <"$1.turn"
            vips "$operation" "$1" stood.v "$argument" && tagged=stood.v
        fi
        vips copy "$tagged" tagged.tif && tificc -t1 tagged.tif srgb.tif >/dev/null 2>&1 &&
            vips copy srgb.tif "$2[strip]"
        ;;
    *) vips copy "$1" "$2[strip]" ;;
    esac
}

size() { # NAME: its --json record's width x height
    "$picturetext" encode --max-length 140 --json "$1" | jq -r '"\(.width)x\(.height)"'
}

while read -r name; do
    [ "$name" != upright.png ] || continue
    undone "$name" expected.png || {
        fail "$name: cannot undo it with vips"
        continue
    }
    got=$("$picturetext" encode --max-length 140 "$name")
    expected=$("$picturetext" encode --max-length 140 expected.png)
    if [ -z "$got" ] || [ "$got" != "$expected" ]; then
        fail "$name gives '$got', its pixels undone '$expected'"
    fi
    # The size a page keeps the proportions of is the upright picture's.
    shown=$(size "$name")
    if [ "$shown" != "$(size expected.png)" ]; then
        fail "$name is said to be $shown, upright $(size expected.png)"
    fi
done <pictures.txt
exit $((failures > 0))
