#!/usr/bin/env python3
"""The search's cost and quality: instructions per encode (callgrind) and mean
PSNR over the bench's icons and photos, through build/encode_raw, each beside
the figure measured at an earlier commit (named at `before`).

Usage: bench/search_cost.py ENCODE_RAW PICTURETEXT WORK-DIR COMMAND
  psnr          mean PSNR at every budget, default effort
  efforts       instructions (median) and mean PSNR per effort at 310 (or
                COST_EFFORT_BUDGET), each beside the level below
  budgets       instructions (median of icons, of photos) per budget, default effort
Environment: COST_ICON_STEP (one icon in N, default 3, as the quality bench),
COST_ICON_LIMIT (at most this many icons, default all), COST_PHOTOS (how many
photos, default all 7), COST_EFFORTS (default 1..9), COST_BUDGETS,
COST_CALLGRIND_ICONS (icons counted under callgrind, default 8).

PICTURETEXT only decodes the texts, so one build of it serves for any
encode_raw, before or after a change.
"""
import math
import os
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import quality  # noqa: E402  the bench's own choice of pictures

budgets = tuple(int(b) for b in os.environ.get("COST_BUDGETS", "32 64 100 160 230 310 450 700").split())
efforts = tuple(int(e) for e in os.environ.get("COST_EFFORTS", "1 2 3 4 5 6 7 8 9").split())
defaultEffort = 5
# The lengths placeholders are made at, up to this many characters, should
# cost at most this many million instructions an encode.
placeholderBudget = 64
placeholderTarget = 150

beforeCommit = "8cf65a5"
# The same figures for the search as it was at commit beforeCommit, before its
# cost was cut, measured with this script on the same pictures as the
# bench's run uses (bench/run.sh: one icon in 9, 3 photos, callgrind on 5
# icons; psnr: one icon in 3, 7 photos). Only shown beside this run's.
# The search may cost less, but not lose more than 0.1 dB against them at
# any budget. (Those of 6f72d31, after a first cut, are in this file's
# history.)
before = {
    "efforts": {  # effort: instructions at 310, icons dB, photos dB
        1: (382592435, 34.296, 25.948), 2: (436890036, 34.748, 26.568),
        3: (580545900, 35.600, 26.869), 4: (816949895, 36.222, 27.076),
        5: (1354427061, 36.478, 27.449), 6: (1680199919, 36.587, 27.657),
        7: (2355277208, 36.618, 27.751), 8: (2977057390, 36.691, 27.679),
        9: (4368434859, 36.710, 27.751),
    },
    "budgets": {32: (653298831,), 100: (753088071,), 310: (1354427441,), 700: (3005802137,)},
    "psnr": {  # budget: icons dB, photos dB at effort 5
        32: (15.280, 19.010), 64: (17.770, 21.802), 100: (20.913, 23.271),
        160: (26.241, 25.577), 230: (31.061, 27.667), 310: (35.506, 29.566),
        450: (40.975, 32.538), 700: (49.173, 35.953),
    },
}


def beside(table, key, index, text):
    """The before figure for key, or a dash when it was not measured."""
    figures = before[table].get(key)
    return text.format(figures[index]) if figures else " " * (len(text.format(0)) - 1) + "-"


def pictures(work):
    """(name, raw RGB bytes) of the sample: icons first, then photos."""
    quality.iconStep = int(os.environ.get("COST_ICON_STEP", "3"))
    icons, _ = quality.prepareIcons(work)
    icons = icons[:int(os.environ.get("COST_ICON_LIMIT", "100000"))]
    photos = quality.preparePhotos(work)[:int(os.environ.get("COST_PHOTOS", "7"))]
    return [(name, bytes(rgb)) for name, _, rgb in icons], [(name, bytes(rgb)) for name, _, rgb in photos]


def encode(encodeRaw, rgb, budget, effort):
    done = subprocess.run([encodeRaw, str(budget), str(effort)], input=rgb, capture_output=True,
                          check=True)
    return done.stdout.decode().rstrip("\n")


def psnrOf(picturetext, rgb, text):
    listing = subprocess.run([picturetext, "decode"], input=text.encode(), capture_output=True,
                             check=True).stdout.split()
    decoded = [int(v) for v in listing]
    error = sum((a - b) ** 2 for a, b in zip(rgb, decoded, strict=True))
    return quality.exactPsnr if error == 0 else 10 * math.log10(255 * 255 * len(rgb) / error)


def meanPsnr(encodeRaw, picturetext, group, budget, effort):
    def one(picture):
        return psnrOf(picturetext, picture[1], encode(encodeRaw, picture[1], budget, effort))
    if not group:
        return math.nan
    with ThreadPoolExecutor(quality.workers) as pool:
        return statistics.mean(pool.map(one, group))


def instructions(encodeRaw, rgb, budget, effort):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           encodeRaw, str(budget), str(effort)], input=rgb, capture_output=True,
                          check=True)
    for line in done.stderr.decode().splitlines():
        if "Collected :" in line:
            return int(line.split()[-1])
    sys.exit("callgrind printed no total")


def medianInstructions(encodeRaw, group, budget, effort):
    with ThreadPoolExecutor(quality.workers) as pool:
        return statistics.median(pool.map(lambda p: instructions(encodeRaw, p[1], budget, effort),
                                          group))


def main():
    encodeRaw, picturetext, work, command = sys.argv[1:5]
    Path(work).mkdir(parents=True, exist_ok=True)
    icons, photos = pictures(Path(work))
    counted = icons[:int(os.environ.get("COST_CALLGRIND_ICONS", "8"))]
    print(f"{len(icons)} icons, {len(photos)} photos; instructions: median over {len(counted)} icons")
    # The efforts were measured before at 310 only.
    effortBudget = int(os.environ.get("COST_EFFORT_BUDGET", "310"))
    if command != "efforts" or effortBudget == 310:
        print(f"'before': the search at commit {beforeCommit}, before its cost was cut, as"
              " bench/search_cost.py keeps it; not measured in this run")
    if command == "psnr":
        print(f"{'budget':>6} {'icons dB':>9} {'before':>7} {'photos dB':>9} {'before':>7}")
        for budget in budgets:
            print(f"{budget:6d} {meanPsnr(encodeRaw, picturetext, icons, budget, defaultEffort):9.3f}"
                  + beside("psnr", budget, 0, " {:7.3f}")
                  + f" {meanPsnr(encodeRaw, picturetext, photos, budget, defaultEffort):9.3f}"
                  + beside("psnr", budget, 1, " {:7.3f}"), flush=True)
    elif command == "efforts":
        # Each level beside the one below it: what it costs more, in the
        # icons' and the photos' medians, for what it gains.
        budget = effortBudget
        atBefore = budget == 310
        print(f"{'effort':>6} {'instructions':>13} {'x below':>7} {'photos':>13} {'x below':>7}"
              + (f" {'before':>11}" if atBefore else "")
              + f" {'icons dB':>9}" + (f" {'before':>7}" if atBefore else "")
              + f" {'photos dB':>9}" + (f" {'before':>7}" if atBefore else "") + f"  (at {budget})")
        below = None
        for effort in efforts:
            counts = (medianInstructions(encodeRaw, counted, budget, effort),
                      medianInstructions(encodeRaw, photos, budget, effort) if photos else math.nan)
            ratios = [f" {count / lower:7.2f}" if below else " " * 7 + "-"
                      for count, lower in zip(counts, below or counts)]
            below = counts
            print(f"{effort:6d} {counts[0]:13.0f}{ratios[0]} {counts[1]:13.0f}{ratios[1]}"
                  + (beside("efforts", effort, 0, " {:11.0f}") if atBefore else "")
                  + f" {meanPsnr(encodeRaw, picturetext, icons, budget, effort):9.3f}"
                  + (beside("efforts", effort, 1, " {:7.3f}") if atBefore else "")
                  + f" {meanPsnr(encodeRaw, picturetext, photos, budget, effort):9.3f}"
                  + (beside("efforts", effort, 2, " {:7.3f}") if atBefore else ""), flush=True)
    elif command == "budgets":
        # The photos' median beside the icons': a photo's short text costs
        # more than an icon's, and both have their own target.
        print(f"{'budget':>6} {'instructions':>13} {'before':>11} {'photos':>13}  (effort {defaultEffort})")
        dearest = {}
        for budget in budgets:
            iconInstructions = medianInstructions(encodeRaw, counted, budget, defaultEffort)
            photoInstructions = (medianInstructions(encodeRaw, photos, budget, defaultEffort)
                                 if photos else math.nan)
            if budget <= placeholderBudget:
                dearest[budget] = max(iconInstructions, photoInstructions)
            print(f"{budget:6d} {iconInstructions:13.0f}"
                  + beside("budgets", budget, 0, " {:11.0f}") + f" {photoInstructions:13.0f}",
                  flush=True)
        # The placeholders' lengths have a target of their own, met when
        # both medians are within it.
        for budget, count in dearest.items():
            print(f"  at {budget}, the dearer median in millions: {count / 1e6:5.0f}"
                  f"  (target <= {placeholderTarget})")
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
