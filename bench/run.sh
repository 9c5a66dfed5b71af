#!/usr/bin/env bash
# Measures the program: Google Benchmark of the coder, instruction counts
# under callgrind, and wall time against the floor, a C program that writes
# the same listing with one write(2).
# Every figure printed with "(target <= T)" is checked: one above its target
# gets MISSED beside it, and the last line names every miss.
# What it prints is kept in BUILD-DIR/bench/report.txt and written, whole,
# into docs/benchmarks.md (bench/benchmarks_md.py), so that a figure there
# is never typed by hand.
# Usage: bench/run.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# A missing tool would leave blank figures and a success; scripts/need-packages bench installs them.
for tool in cmake cc valgrind awk sed; do
    command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool not found; run scripts/need-packages bench" >&2; exit 1; }
done
build=${1:-build}
out=$build/bench
mkdir -p "$out"

markMisses() {
    awk '
    match($0, /\(target <= [0-9.]+/) {
        target = substr($0, RSTART + 11, RLENGTH - 11) + 0
        n = split(substr($0, 1, RSTART - 1), words, " ")
        for (i = n; i >= 1 && words[i] !~ /^[0-9]+(\.[0-9]+)?$/; i--) {}
        if (i >= 1 && words[i] + 0 > target) {
            label = ""
            for (j = 1; j < i; j++) label = label (j > 1 ? " " : "") words[j]
            sub(/:$/, "", label)
            $0 = $0 "  MISSED"
            missed = missed (missed == "" ? "" : "; ") label " " words[i] " > " target
        }
    }
    { print; fflush() }
    END { print ""; print missed == "" ? "Every target met." : "MISSED: " missed }'
}

measure() {

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPICTURE_BENCH=ON >&2
cmake --build "$build" --parallel 2 --target picture codec_bench >&2

echo "== Google Benchmark"
"$build/codec_bench"

# The floor: the precomputed listing, written at once.
"$build/picture" >"$out/listing.txt"
{
    echo '#include <unistd.h>'
    echo 'static const char listing[] ='
    sed 's/.*/    "&\\n"/' "$out/listing.txt"
    echo ';'
    echo 'int main(void)'
    echo '{'
    echo '    return write(1, listing, sizeof listing - 1) == (ssize_t)(sizeof listing - 1) ? 0 : 1;'
    echo '}'
} >"$out/floor.c"
cc -O2 -o "$out/floor" "$out/floor.c"
cc -O2 -Wall -Wextra -o "$out/alternate" bench/alternate.c
"$out/floor" | cmp -s - "$out/listing.txt" || { echo "floor writes a different listing" >&2; exit 1; }

instructions() { # callgrind's total for a command; extra valgrind options first
    local log=$out/callgrind.log
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
}
whole=$(instructions "$build/picture")
decoding=$(instructions --toggle-collect='*PictureModel::decodePicture*' "$build/picture")
# A pattern that names no function counts nothing, which is no figure.
((decoding > 0)) || { echo "bench/run.sh: callgrind counted nothing in decodePicture" >&2; exit 1; }
floor=$(instructions "$out/floor")
# Decisions the embedded picture takes; the per-decision figure is for it.
decisions=2213

echo
echo "== Instructions (valgrind --tool=callgrind)"
printf '%-34s %10s\n' "whole process" "$whole" "decoding the picture" "$decoding" \
    "floor (one write)" "$floor"
awk -v d="$decoding" -v n="$decisions" 'BEGIN { printf "%-34s %10.1f\n", "per decision", d / n }'

echo
echo "== Wall time against the floor"
"$out/alternate" "${RUNS:-2000}" "$build/picture" "$out/floor"

echo
echo "== Quality beside WebP, JPEG XL, ThumbHash and BlurHash"
# The pictures and the peers' tools are Debian's (scripts/need-packages bench);
# the two hashes come from npm into the build folder, and without them that
# table is skipped, saying so.
for need in cwebp dwebp vips vipsthumbnail node npm /usr/bin/python3 \
    /usr/share/icons/Tango/32x32 /usr/share/backgrounds/Bridge_by_Sander_Klootwijk.jpg; do
    [[ -e $need ]] || command -v "$need" >/dev/null ||
        { echo "bench/run.sh: $need not found; run scripts/need-packages bench" >&2; exit 1; }
done
modules=$out/node/node_modules
hashes=()
if [[ -d $modules/thumbhash && -d $modules/blurhash ]] ||
    npm install --prefix "$out/node" --no-audit --no-fund thumbhash@0.1.1 blurhash@2.0.5 >&2; then
    hashes=("$modules")
fi
cmake --build "$build" --parallel 2 --target picturetext >&2
# Debian's own python3, where python3-skimage is.
/usr/bin/python3 bench/quality.py "$build/picturetext" "$out" "${hashes[@]}"

echo
echo "== Many pictures in one run (encode --max-length 100 --out-dir, 200 Tango icons)"
rm -rf "$out/many" "$out/many-texts"
mkdir -p "$out/many"
# sed reads the whole list, where head would leave sort a closed pipe (and,
# under pipefail, the run a failure) when it stops before sort ends.
find -L /usr/share/icons/Tango/32x32 -name '*.png' | sort | sed -n '1,200p' |
    while read -r icon; do cp -L "$icon" "$out/many/$(basename "$(dirname "$icon")")-$(basename "$icon")"; done
seconds() { # wall time of a command, in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
many=("$build/picturetext" encode --max-length 100 --quiet --out-dir "$out/many-texts" "$out/many")
allCores=$(seconds "${many[@]}")
oneCore=$(seconds taskset -c 0 "${many[@]}")
printf '  every core (%d):                 %8.2f s\n' "$(nproc)" "$allCores"
printf '  one core (taskset -c 0):         %8.2f s\n' "$oneCore"
awk -v a="$allCores" -v o="$oneCore" \
    'BEGIN { printf "  every core / one core:           %8.2f    (target <= 0.6)\n", a / o }'

# The search's cost per encode, effort 5 at several budgets, beside the
# figures before its cost was cut; one icon in 9 keeps the callgrind runs to
# minutes.
cmake --build "$build" --parallel 2 --target encode_raw >&2

# One encode on threads: the bisection's steps overlap, the reseeds and the
# polish run side by side.
echo
echo "== One encode on 1 and 2 threads (encode_raw, effort 5; instructions per thread, wall time)"
bash bench/threads.sh "$build" "$out"
echo
echo "== The search: instructions per encode (callgrind), mean PSNR"
COST_ICON_STEP=9 COST_PHOTOS=3 COST_CALLGRIND_ICONS=5 COST_BUDGETS="32 40 48 64 100 310 700" \
    /usr/bin/python3 bench/search_cost.py "$build/encode_raw" "$build/picturetext" "$out/search" budgets

bash bench/efforts.sh "$build"

# Pictures per CPU-second through the batch, the stream and Dask.
make -s python BUILD="$build" >&2
PYTHONPATH=$build/python /usr/bin/python3 bench/throughput.py "$build" "$out"

# The web page: its size, and an encode in the browser beside the native one;
# the page's tests and this share one install of the browser's driver.
bash bench/web.sh "$build"

echo
echo "== JavaScript decoder beside ThumbHash and BlurHash (bindings/js)"
make -s js-modules >&2
node bench/js_decoder.mjs "${hashes[@]}"

echo
echo "== Placeholders for pages with no script, beside Next.js's blurDataURL and ThumbHash"
node bench/placeholders.mjs "$build/picturetext" "$out/placeholders" "${hashes[@]}"

echo
echo "== Python package and JavaScript encoder, beside ThumbHash and BlurHash (bindings/)"
make -s python bindings/js/encode_wasm.js BUILD="$build" >&2
PYTHONPATH=$build/python /usr/bin/python3 bench/python_binding.py
node bench/js_encoder.mjs "${hashes[@]}"
echo
echo "== JavaScript framework adapters: what each adds to a page (bindings/js)"
node bench/js_frameworks.mjs

echo
echo "== The safe form: length beside the plain, and typos caught"
# It calls the shared library, which no other part here builds.
cmake --build "$build" --parallel 2 --target picturetext_shared >&2
QUALITY_ICON_STEP=9 /usr/bin/python3 bench/safe_form.py "$build" "$out/safe_form"

echo
echo "== Icons with transparency: the clear-black declaration against flattening"
PYTHONPATH=$build/python /usr/bin/python3 bench/transparency.py "${hashes[@]}"
}

measure | markMisses | tee "$out/report.txt"
/usr/bin/python3 bench/benchmarks_md.py "$out/report.txt" docs/benchmarks.md
echo "bench/run.sh: wrote docs/benchmarks.md" >&2
