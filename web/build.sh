#!/usr/bin/env bash
# Builds the web page into a static site: the codec (picture/ and the
# encoder's search) compiled to WebAssembly with its Emscripten loader, beside
# the page, its scripts and its style.
# Usage: web/build.sh [OUT-DIR]   (default build/web)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/web}
mkdir -p "$out"

# Debian's Emscripten runs its JavaScript tools under Node and needs the
# acorn parser, which Debian installs among its shared Node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

version=$(sed -n 's/^project(picture VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic ${WEB_CXXFLAGS:-} -Ipicture -Iencoder -Itools \
    -DPICTURETEXT_VERSION="\"$version\"" web/codec_api.cpp picture/range_coder.cpp \
    picture/picture_model.cpp encoder/search.cpp encoder/palette.cpp encoder/bit_cost.cpp \
    encoder/fit.cpp encoder/picturetext.cpp tools/text_form.cpp \
    -sMODULARIZE=1 -sEXPORT_NAME=createCodec -sENVIRONMENT=web,worker,node \
    -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=_malloc,_free \
    -o "$out/codec.js"
cp web/index.html web/style.css web/app.js web/worker.js "$out/"
echo "web page written to $out/" >&2
