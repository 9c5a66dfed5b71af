#!/usr/bin/env bash
# Measures the web page: its size as served gzipped, and one encode at 32 and
# at 310 characters in headless Chromium beside the same encode natively, on
# a Tango icon flattened over white. Needs build/ with encode_raw and
# picturetext (`make build`).
# Usage: bench/web.sh [BUILD-DIR]   (WEB_TEST_MODULES=DIR: puppeteer-core is
# installed there, as `make web-test` does, and BUILD-DIR/web-test links to it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/bench
modules=$build/web-test
mkdir -p "$out"
if [ -n "${WEB_TEST_MODULES:-}" ] && [ ! -e "$modules" ]; then
    mkdir -p "$WEB_TEST_MODULES"
    ln -s "$(realpath "$WEB_TEST_MODULES")" "$modules"
fi
mkdir -p "$modules"

bash web/build.sh "$build/web"
if [ ! -d "$modules/node_modules/puppeteer-core" ]; then
    npm install --prefix "$modules" --no-save --no-audit --no-fund --loglevel=error \
        puppeteer-core@24 >&2
fi

echo
echo "== Web page (gzip -9 of each file)"
total=0
for file in "$build"/web/*; do
    size=$(gzip -9 -c "$file" | wc -c)
    total=$((total + size))
    printf '%-40s %8d bytes\n' "$(basename "$file")" "$size"
done
printf '%-40s %8d bytes\n' "whole page" "$total"

echo
echo "== Web encode (median of 21)"
echo "Milliseconds of one encode, effort 5, on a Tango icon flattened over white: in the page's"
echo "worker in headless Chromium; natively, encode_raw (the C interface, on the same RGB) and"
echo "picturetext encode (on the PNG), each with its process's start. Wall times on a shared"
echo "machine vary from run to run."
vips flatten /usr/share/icons/Tango/32x32/apps/internet-web-browser.png "$out/icon.png" \
    --background '255 255 255'
vips rawsave "$out/icon.png" "$out/icon.rgb"
node web/test/bench.mjs "$build" "$out/icon.png" "$out/icon.rgb" 32 310
