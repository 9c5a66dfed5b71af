#!/usr/bin/env bash
# Builds the package's encoder: the C interface compiled to WebAssembly, in
# one ES module with the WebAssembly inside it, so that it loads the same way
# in Node, a page and a worker, from any bundler, with no file beside it.
# Its environment is the web's alone: Emscripten's loader for Node looks for
# its folder through CommonJS's __dirname, which an ES module lacks, and
# hooks the process's uncaught errors; with nothing to read from a folder,
# the web's loader runs as it is in Node (WebAssembly and atob are there).
# Usage: bindings/js/encode_build.sh [OUT]   (default bindings/js/encode_wasm.js)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-bindings/js/encode_wasm.js}

# Debian's Emscripten runs its JavaScript tools under Node and needs the
# acorn parser, which Debian installs among its shared Node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

version=$(scripts/version)
functions=_malloc,_free,_picturetext_version,_picturetext_message,_picturetext_fit
functions+=,_picturetext_max_text_length,_picturetext_status_name,_picturetext_parse_colour
functions+=,_picturetext_encode_plain
mapfile -t sources < <(grep -v '^#' library/sources.txt)
# WebAssembly's own exceptions, so that the library's catch turns a failed
# allocation into its status rather than an abort that leaves the module
# unusable; malloc gives 0 instead of aborting, for encode.js to name; the
# memory grows on demand up to a limit of our choosing, not the toolchain's.
em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Iinclude -Ipicture -Ilibrary -Ilibrary/search \
    -DPICTURETEXT_VERSION="\"$version\"" "${sources[@]}" \
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createPicturetext \
    -sENVIRONMENT=web,worker -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 \
    -fwasm-exceptions -sABORTING_MALLOC=0 -sMAXIMUM_MEMORY=2147483648 \
    -sEXPORTED_FUNCTIONS="$functions" -o "$out"
echo "encoder written to $out" >&2
