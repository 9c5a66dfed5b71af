#!/usr/bin/env bash
# Installs the library from a build into a temporary prefix, checks what is
# installed, then builds both examples against it with CMake and with
# pkg-config, each linked shared and static, and runs them. The builds name
# the package and nothing else (warnings aside): whatever the library needs
# to link, the package carries.
# Usage: examples/check.sh [BUILD-DIR]   (default build, as `make test` leaves it)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "examples/check.sh: failed at line $LINENO" >&2' ERR
prefix=$work/prefix
warnings="-Wall -Wextra -Wpedantic -Werror"

cmake --install "$build" --prefix "$prefix" >/dev/null

# The C header alone, where `#include <picturetext/picturetext.h>` finds it.
installed=$(cd "$prefix/include" && find . -type f)
[ "$installed" = ./picturetext/picturetext.h ] || {
    echo "installed headers: $installed"
    exit 1
}
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
version=$(pkg-config --modversion picturetext)
soname=$(readelf -d "$prefix/lib/libpicturetext.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libpicturetext.so.${version%%.*}" ]
[ -f "$prefix/lib/libpicturetext.a" ]
foreign=$(nm -D --defined-only "$prefix/lib/libpicturetext.so" | awk '$3 !~ /^picturetext_/')
[ -z "$foreign" ] || {
    printf 'the shared library exports more than its C functions:\n%s\n' "$foreign"
    exit 1
}
echo "installed: picturetext/picturetext.h, libpicturetext.a, $soname exporting only picturetext_*"

# Pictures, and what the examples should make of them: the program's own,
# lossy within 140 characters; a gradient of 1024 colours; two halves that
# fit exactly. The texts are the encoder's own driver's; the drawing of the
# program's text is its listing, two rows to a cell in half blocks.
to_raw() { LC_ALL=C awk '{ printf "%c%c%c", $1, $2, $3 }'; }
"$build/picture" >"$work/listing"
to_raw <"$work/listing" >"$work/program.rgb"
LC_ALL=C awk 'BEGIN { for (i = 0; i < 1024; ++i) print (i % 32) * 8, int(i / 32) * 8, 128 }' |
    to_raw >"$work/gradient.rgb"
LC_ALL=C awk 'BEGIN { for (i = 0; i < 1024; ++i) print (i % 32 < 16 ? 255 : 0), 64, 0 }' |
    to_raw >"$work/halves.rgb"
pictures=(program gradient halves)
for picture in "${pictures[@]}"; do
    "$build/encode_raw" 140 <"$work/$picture.rgb" >"$work/$picture.expected"
done
"$build/picturetext" encode "$work/listing" >"$work/program.txt"
LC_ALL=C awk '{ pixel[NR - 1] = $0 }
    END {
        for (row = 0; row < 32; row += 2) {
            for (column = 0; column < 32; column++) {
                split(pixel[row * 32 + column], u, " ")
                split(pixel[(row + 1) * 32 + column], l, " ")
                printf "\033[38;2;%d;%d;%dm\033[48;2;%d;%d;%dm\342\226\200", u[1], u[2], u[3], l[1], l[2], l[3]
            }
            printf "\033[0m\n"
        }
    }' "$work/listing" >"$work/drawing"

check() { # route, folder of encode_picture, draw_picture and their _static twins
    local route=$1 dir=$2 linkage suffix picture
    for linkage in shared static; do
        suffix=${linkage/shared/}
        suffix=${suffix:+_static}
        for program in encode_picture draw_picture; do
            if readelf -d "$dir/$program$suffix" | grep -q 'NEEDED.*libpicturetext'; then
                [ "$linkage" = shared ]
            else
                [ "$linkage" = static ]
            fi
        done
        for picture in "${pictures[@]}"; do
            "$dir/encode_picture$suffix" "$work/$picture.rgb" >"$work/out"
            head -n 1 "$work/out" | cmp - "$work/$picture.expected"
            [ "$picture" != halves ] || grep -q '^decoded: exact' "$work/out"
        done
        "$dir/encode_picture$suffix" <"$work/program.rgb" | head -n 1 | cmp - "$work/program.expected"
        "$dir/draw_picture$suffix" "$work/program.txt" | cmp - "$work/drawing"
        "$dir/draw_picture$suffix" <"$work/program.txt" | cmp - "$work/drawing"
        echo "$route, $linkage: encode_picture gives the encoder's texts; draw_picture draws the program's picture"
    done
}

show() {
    echo "+ $*" >&2
    "$@"
}

echo "CMake: find_package(picturetext) with CMAKE_PREFIX_PATH"
CFLAGS=$warnings CXXFLAGS=$warnings \
    show cmake -S examples -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/encode_picture" "$work/program.rgb" | sed 's/^/  /'
check CMake "$work/cmake"

echo "pkg-config, PKG_CONFIG_PATH=$PKG_CONFIG_PATH"
mkdir "$work/pkg-config"
out=$work/pkg-config
# shellcheck disable=SC2046,SC2086
{
    show cc -std=c99 $warnings examples/encode_picture.c -o "$out/encode_picture" \
        $(pkg-config --cflags --libs picturetext)
    show cc -std=c99 $warnings -static examples/encode_picture.c -o "$out/encode_picture_static" \
        $(pkg-config --static --cflags --libs picturetext)
    show c++ -std=c++17 $warnings examples/draw_picture.cpp -o "$out/draw_picture" \
        $(pkg-config --cflags --libs picturetext)
    show c++ -std=c++17 $warnings -static examples/draw_picture.cpp -o "$out/draw_picture_static" \
        $(pkg-config --static --cflags --libs picturetext)
}
# The prefix is not where the loader looks; CMake's builds carry it in RPATH.
export LD_LIBRARY_PATH=$prefix/lib
check pkg-config "$out"

# The pipelines README.md and docs/library.md show, on pictures with alpha
# and of other sizes than 32 x 32: each gives the text picturetext gives.
echo "the documented pipelines"
vips gaussnoise "$work/noise.v" 45 23 --mean 128 --sigma 90
vips bandjoin_const "$work/noise.v" "$work/clear.v" 200
vips cast "$work/clear.v" "$work/odd.png" uchar
picturetext=$(realpath "$build/picturetext")
for icon in "$PWD/tests/data/half_clear.png" "$work/odd.png"; do
    (
        cd "$work"
        "$picturetext" png --scale 1 -o icon-32.png "$icon"
        vips rawsave icon-32.png icon-32.rgb
        cmake/encode_picture icon-32.rgb | head -n 1 >got
    )
    "$build/picturetext" encode --max-length 140 "$icon" | cmp - "$work/got"
    "$build/picturetext" encode "$icon" | "$work/cmake/draw_picture" >"$work/drawn"
    [ -s "$work/drawn" ]
done
"$build/picturetext" encode --max-length 100 "$work/odd.png" >"$work/photo.txt"
"$build/picturetext" png -o "$work/photo-preview.png" "$work/photo.txt"
[ "$(vipsheader -f width "$work/photo-preview.png")" = 256 ]
"$build/picturetext" encode --max-length 100 --json tests/data/half_clear.png "$work/odd.png" |
    jq -e -s 'length == 2 and all(.text | length <= 100)' >/dev/null
echo "  picturetext png --scale 1 | vips rawsave | encode_picture gives picturetext encode's text"
