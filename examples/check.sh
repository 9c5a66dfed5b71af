#!/usr/bin/env bash
# Installs the codec from a build into a temporary prefix, builds the example
# against it with CMake and with pkg-config, and checks what it draws against
# the picture program's listing.
# Usage: examples/check.sh [BUILD-DIR]   (default build, as `make test` leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null

# What the example should draw: two listing lines to a cell, as half blocks.
drawing() { # listing file
    awk '{ pixel[NR - 1] = $0 }
        END {
            for (row = 0; row < 32; row += 2) {
                for (column = 0; column < 32; column++) {
                    split(pixel[row * 32 + column], u, " ")
                    split(pixel[(row + 1) * 32 + column], l, " ")
                    printf "\033[38;2;%d;%d;%dm\033[48;2;%d;%d;%dm\342\226\200", u[1], u[2], u[3], l[1], l[2], l[3]
                }
                printf "\033[0m\n"
            }
        }' "$1"
}
"$build/picture" >"$work/listing"
drawing "$work/listing" >"$work/expected"

cmake -S examples -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null
"$work/example/draw_picture" | cmp - "$work/expected"
echo "examples (find_package): draws the program's picture"

# Another picture's text, given at build time.
tac "$work/listing" >"$work/other.listing"
"$build/picturetext" encode "$work/other.listing" >"$work/other.txt"
cmake -S examples -B "$work/other" -DCMAKE_PREFIX_PATH="$work/prefix" -DTEXT_FILE="$work/other.txt" >/dev/null
cmake --build "$work/other" >/dev/null
drawing "$work/other.listing" | cmp - <("$work/other/draw_picture")
echo "examples (TEXT_FILE): draws another picture"

export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 examples/draw_picture.cpp -o "$work/draw_picture" $(pkg-config --cflags --libs picturecodec)
"$work/draw_picture" | cmp - "$work/expected"
echo "examples (pkg-config): draws the program's picture"
