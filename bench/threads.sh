#!/usr/bin/env bash
# One encode on one thread and on two (encode_raw, effort 5), a photo and an
# icon at 310 and 64 characters: the wall time of the encode alone, as
# encode_raw times it, runs alternating so that the machine's drift falls on
# both (the process's start, some 5 ms here, is no part of an encode and no
# thread can share it: at 310 characters it was a sixth to a quarter of the
# time on one thread); and the instructions each thread ran under callgrind,
# which no load on the machine changes. The busiest thread's share of the
# one-thread encode bounds the two-thread time from below (it leaves out the
# time a thread waits for the other); the two threads' sum, above the one,
# is the work done on guesses that proved wrong: bisection steps dropped, a
# polish not used.
# Usage: bench/threads.sh BUILD-DIR OUT-DIR   (encode_raw built in BUILD-DIR)
set -euo pipefail
build=$1
out=$2/threads
mkdir -p "$out"
encode=$build/encode_raw

vips thumbnail /usr/share/backgrounds/Bridge_by_Sander_Klootwijk.jpg "$out/photo.png" 32 \
    --height 32 --size force
vips rawsave "$out/photo.png" "$out/photo.rgb"
vips flatten /usr/share/icons/Tango/32x32/actions/document-save.png "$out/icon.v" --background 255
vips rawsave "$out/icon.v" "$out/icon.rgb"

seconds() { # wall time of one encode of a picture, in seconds: the median of 3 in one process
    "$encode" "$1" 5 "$2" 3 <"$3" 2>&1 >/dev/null
}
# Each thread's instructions, largest first, one a line. Valgrind runs one
# thread at a time; by default the running one may take the lock straight
# back and starve the other, which then counts next to nothing, so the lock
# is handed round fairly. Valgrind numbers a thread anew only when more run
# at once, so the helpers of one encode count as one.
threadInstructions() {
    rm -f "$out"/callgrind.out*
    valgrind --tool=callgrind --fair-sched=yes --separate-threads=yes \
        --callgrind-out-file="$out/callgrind.out" \
        "$encode" "$1" 5 "$2" <"$3" >/dev/null 2>"$out/callgrind.log"
    sed -n 's/^summary: \([0-9]*\)/\1/p' "$out"/callgrind.out* | sort -rn
}

echo "  instructions (callgrind): the whole encode on 1 thread, then on 2 the busiest"
echo "  thread and the two together; wall time of the encode alone: median of 9 runs, 1 and 2"
echo "  threads alternating, each run's the median of 3 encodes"
printf '  %-12s %11s %11s %11s %7s %8s %8s %6s\n' picture "1 thread" busiest "2 together" \
    busiest/1 "1 thread" "2 threads" "2 / 1"
for length in 310 64; do
    for picture in photo icon; do
        rgb=$out/$picture.rgb
        for run in 1 2 3 4 5 6 7 8 9; do
            for threads in 1 2; do
                echo "$threads $(seconds "$length" "$threads" "$rgb")"
            done
        done >"$out/times.txt"
        median() { awk -v t="$1" '$1 == t { print $2 }' "$out/times.txt" | sort -n | sed -n 5p; }
        one=$(median 1)
        two=$(median 2)
        alone=$(threadInstructions "$length" 1 "$rgb" | head -n 1)
        mapfile -t split < <(threadInstructions "$length" 2 "$rgb")
        together=$(printf '%s\n' "${split[@]}" | awk '{ s += $1 } END { print s }')
        printf '  %-12s %11d %11d %11d %9.2f %7.3fs %7.3fs %6.2f    (target <= 0.65)\n' \
            "$picture $length" "$alone" "${split[0]}" "$together" \
            "$(awk -v a="${split[0]}" -v b="$alone" 'BEGIN { print a / b }')" \
            "$one" "$two" "$(awk -v a="$two" -v b="$one" 'BEGIN { print a / b }')"
    done
done
