#!/usr/bin/env bash
# Builds the web page into a static site: the library's C interface
# (include/picturetext/picturetext.h) compiled to WebAssembly with its Emscripten loader,
# beside the page, its scripts and its style, and the PNG decoder (fast-png,
# from npm) that its worker uses.
# Usage: web/build.sh [OUT-DIR]   (default build/web)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/web}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Debian's Emscripten runs its JavaScript tools under Node and needs the
# acorn parser, which Debian installs among its shared Node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

version=$(scripts/version)
mapfile -t sources < <(grep -v '^#' library/sources.txt)
# As bindings/js/encode_build.sh: a failed allocation comes back as the
# library's status or malloc's 0, never an abort that breaks the worker.
em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic ${WEB_CXXFLAGS:-} -Iinclude -Ipicture -Ilibrary \
    -Ilibrary/search -DPICTURETEXT_VERSION="\"$version\"" web/codec_api.cpp "${sources[@]}" \
    -sMODULARIZE=1 -sEXPORT_NAME=createCodec -sENVIRONMENT=web,worker,node \
    -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -fwasm-exceptions -sABORTING_MALLOC=0 \
    -sMAXIMUM_MEMORY=2147483648 \
    -sEXPORTED_FUNCTIONS=_malloc,_free,_picturetext_version,_picturetext_message,_picturetext_decode,_picturetext_fit,_picturetext_encode_plain,_picturetext_shortest_length,_picturetext_max_text_length,_picturetext_read_text,_picturetext_cxx_literal,_picturetext_parse_colour,_picturetext_safe_text,_picturetext_safe_length,_picturetext_clear_black \
    -o "$out/codec.js"
# The PNG decoder from npm, at the versions web/package-lock.json pins, made
# one classic script that the worker loads before picture_file.js.
if [ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]; then
    npm ci --prefix web --no-audit --no-fund --loglevel=error >&2
fi
echo 'export { decode } from "fast-png";' |
    (cd web && node_modules/.bin/esbuild --bundle --format=iife --global-name=fastPng \
        --log-level=warning --outfile="$out/fast_png.js")
# The colour module, loaded by the worker only for a file with a profile or
# in CMYK.
bash web/colour_build.sh "$out"
cp web/index.html web/style.css web/app.js web/worker.js web/picture_file.js web/colour_file.js "$out/"
echo "web page written to $out/" >&2
