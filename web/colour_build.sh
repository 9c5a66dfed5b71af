#!/usr/bin/env bash
# Builds the page's colour module, colour.js and colour.wasm: the readers'
# conversion to sRGB (imageio/colour_profile.cpp) over lcms2, and libjpeg-turbo
# for CMYK JPEGs, compiled to WebAssembly from Debian's own sources of the
# versions the command line links, so that both run the same code. The
# sources are unpacked under SOURCES (default: colour-src beside OUT-DIR).
# Usage: web/colour_build.sh OUT-DIR [SOURCES]   (needs dpkg-dev, cmake, emcc)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(cd "$1" && pwd)
sources=${2:-$out/../colour-src}
mkdir -p "$sources"
sources=$(cd "$sources" && pwd)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The source package and version of the installed package that the native
# build links, as apt-get source names it.
version_of() { # BINARY-PACKAGE
    dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}
lcms=$(version_of liblcms2-dev)
jpeg=$(version_of libjpeg62-turbo-dev)

# apt-get source needs the deb-src lines Debian leaves out by default.
source_lines() {
    apt-get source --print-uris -qq "$lcms" >/dev/null 2>&1 && return
    local list=/etc/apt/sources.list.d/debian-src.sources
    if ((EUID != 0)); then
        echo "web/colour_build.sh: no Debian source lines; as root: sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >$list && apt-get update" >&2
        exit 1
    fi
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
    apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
}

# Unpacked with Debian's patches, once for each version.
unpacked() { # SOURCE=VERSION: prints the folder
    local name=${1%%=*} version=${1#*=}
    version=${version#*:}
    local folder="$sources/$name-${version%-*}"
    if [ ! -e "$folder/.unpacked-$version" ]; then
        source_lines
        rm -rf "$folder"
        (cd "$sources" && apt-get source -qq "$1" >&2)
        touch "$folder/.unpacked-$version"
    fi
    echo "$folder"
}
lcms_dir=$(unpacked "$lcms")
jpeg_dir=$(unpacked "$jpeg")

# Paths into the sources (in lcms2's assertions) written as from their
# folder, so that the module is the same wherever it is built.
prefix_map=-ffile-prefix-map=$sources/=

# lcms2: its C sources as they are, no plugins.
lcms_lib=$sources/build/liblcms2.a
if [ ! -e "$lcms_lib" ] || [ "$lcms_dir/.unpacked-${lcms#*=}" -nt "$lcms_lib" ]; then
    mkdir -p "$sources/build/lcms2"
    for source in "$lcms_dir"/src/*.c; do
        emcc -O2 "$prefix_map" -I"$lcms_dir/include" -c "$source" \
            -o "$sources/build/lcms2/$(basename "$source" .c).o"
    done
    rm -f "$lcms_lib"
    emar rcs "$lcms_lib" "$sources"/build/lcms2/*.o
fi

# libjpeg-turbo: the jpeg62 library Debian builds, without SIMD, which
# decodes to the same samples.
jpeg_build=$sources/build/jpeg
if [ ! -e "$jpeg_build/libjpeg.a" ]; then
    emcmake cmake -S "$jpeg_dir" -B "$jpeg_build" -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 \
        -DCMAKE_C_FLAGS="$prefix_map" \
        -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 -DWITH_ARITH_DEC=1 -DHAVE_SIZE_T=1 -DSIZE_T=4 \
        -DHAVE_UNSIGNED_LONG=1 -DUNSIGNED_LONG=4 >/dev/null
    emmake cmake --build "$jpeg_build" --parallel 2 --target jpeg-static >/dev/null
fi

em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic ${WEB_CXXFLAGS:-} -Iimageio -isystem "$lcms_dir/include" \
    -isystem "$jpeg_dir" -isystem "$jpeg_build" web/colour_api.cpp imageio/colour_profile.cpp "$lcms_lib" \
    "$jpeg_build/libjpeg.a" -sMODULARIZE=1 -sEXPORT_NAME=createColour \
    -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sABORTING_MALLOC=0 \
    -sMAXIMUM_MEMORY=2147483648 \
    -sEXPORTED_FUNCTIONS=_malloc,_free,_colour_usable_profile,_colour_to_srgb,_colour_cmyk_jpeg \
    -o "$out/colour.js"
echo "colour module written to $out/colour.js ($lcms, $jpeg)" >&2
