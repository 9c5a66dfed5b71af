#!/usr/bin/env bash
# Measures the effort levels: instructions per encode (callgrind, median) and
# mean PSNR at each level, beside the level below, at 310 characters and at
# 64, where a pass costs more. Instruction counts, not wall times: they do
# not depend on the machine's load. Needs BUILD-DIR with encode_raw and
# picturetext (`make build`) and the bench's pictures (scripts/need-packages
# bench).
# Usage: bench/efforts.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/bench
mkdir -p "$out"

echo
echo "== Effort levels: instructions per encode (callgrind), mean PSNR, each beside the level below"
# One icon in 9 and 3 photos keep the callgrind runs to minutes; at 64 the
# top levels cost several times more, so 3 icons are counted there.
COST_ICON_STEP=9 COST_PHOTOS=3 COST_CALLGRIND_ICONS=5 \
    /usr/bin/python3 bench/search_cost.py "$build/encode_raw" "$build/picturetext" "$out/search" efforts
COST_ICON_STEP=9 COST_PHOTOS=3 COST_CALLGRIND_ICONS=3 COST_EFFORT_BUDGET=64 \
    /usr/bin/python3 bench/search_cost.py "$build/encode_raw" "$build/picturetext" "$out/search" efforts
