#!/usr/bin/env bash
# Runs the web page's browser tests: installs puppeteer-core (which drives
# Debian's Chromium; it downloads no browser) into build/web-test, then runs
# web/test/web_test.mjs, picture_file_test.mjs, colour_file_test.mjs,
# same_file_test.mjs and the placeholders and static page examples' tests
# under Node's test runner. Needs `make build`,
# `make web` and `make python` first (the Makefile's web-test does them).
set -euo pipefail
cd "$(dirname "$0")/../.."
export BUILD=${BUILD:-build}
modules=$BUILD/web-test
mkdir -p "$modules"
if [ ! -d "$modules/node_modules/puppeteer-core" ]; then
    npm install --prefix "$modules" --no-save --no-audit --no-fund --loglevel=error \
        puppeteer-core@24 >&2
fi
# The tests load the page's codec.js under Node too; Node's own fetch cannot
# read a local .wasm, so the loader reads it from the file system.
NODE_OPTIONS=--no-experimental-fetch node --test web/test/web_test.mjs web/test/picture_file_test.mjs \
    web/test/colour_file_test.mjs \
    web/test/same_file_test.mjs \
    web/test/placeholders_test.mjs web/test/static_page_test.mjs
