#!/usr/bin/env python3
"""Icons with transparency shown over white, black and mid grey: our text
with the clear-black declaration (encode transparent=True) against our text
of the picture flattened (the library's auto background), both in the safe
form at the same length, as mean PSNR against the icon composited over
each ground. PSNR, not time: exact whatever the machine's load. With
NODE-MODULES-DIR (npm's thumbhash in it), ThumbHash too: its RGBA decode
over the same grounds, beside our declared text of its length, icon by icon.

Usage: PYTHONPATH=BUILD/python bench/transparency.py [NODE-MODULES-DIR]
Environment: QUALITY_ICON_STEP (one icon in N, default 9, as the bench).
"""
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

import numpy
from PIL import Image

import picturetext

iconDir = Path("/usr/share/icons/Tango/32x32")
iconStep = int(os.environ.get("QUALITY_ICON_STEP", "9"))
budgets = (32, 64, 160)
grounds = {"white": 255, "black": 0, "grey": 128}


def icons():
    """Every 32 x 32 icon with some pixel neither clear nor opaque, or clear."""
    chosen = []
    for path in sorted(p for p in iconDir.rglob("*.png") if not p.is_symlink()):
        image = Image.open(path)
        if image.size != (32, 32):
            continue
        rgba = numpy.asarray(image.convert("RGBA"))
        if (rgba[..., 3] < 255).any():
            chosen.append((path, rgba))
    return chosen[::iconStep]


def over(rgba, ground):
    alpha = rgba[..., 3:].astype(float) / 255
    return rgba[..., :3] * alpha + ground * (1 - alpha)


def psnr(a, b):
    mse = numpy.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * numpy.log10(255 ** 2 / mse)


def thumbhashes(modules, chosen):
    """ThumbHash of each icon: (its text, its RGBA decode)."""
    frames = b"".join(rgba.tobytes() for _, rgba in chosen)
    lines = subprocess.run(["node", str(Path(__file__).with_name("transparency_thumbhash.mjs")),
                            str(modules)], input=frames, capture_output=True,
                           check=True).stdout.decode().splitlines()
    found = [json.loads(line) for line in lines]
    return [(f["text"], numpy.frombuffer(bytes.fromhex(f["rgba"]), numpy.uint8).reshape(32, 32, 4))
            for f in found]


def compareThumbHash(modules, chosen):
    hashes = thumbhashes(modules, chosen)
    lengths = [len(text) for text, _ in hashes]
    spread = f"{min(lengths)}" if min(lengths) == max(lengths) else f"{min(lengths)} to {max(lengths)}"
    print(f"ThumbHash: {spread} characters (base64 of its bytes, alpha and all); ours with clear "
          "black in the safe form at the same length, icon by icon")
    print(f"{'ground':>7} {'ThumbHash':>10} {'clear black':>12}")
    scores = {name: ([], []) for name in grounds}
    for (_, rgba), (text, decoded) in zip(chosen, hashes, strict=True):
        ours = picturetext.decode(
            picturetext.encode(rgba, max_length=len(text), form="safe", transparent=True),
            as_array=True)
        for name, ground in grounds.items():
            reference = over(rgba, ground)
            scores[name][0].append(psnr(over(decoded, ground), reference))
            scores[name][1].append(psnr(over(ours, ground), reference))
    for name, (thumb, withClear) in scores.items():
        print(f"{name:>7} {statistics.mean(thumb):>10.2f} {statistics.mean(withClear):>12.2f}")


def main():
    chosen = icons()
    print(f"{len(chosen)} Tango 32 x 32 icons with transparency (one in {iconStep}); mean PSNR "
          "in dB over each ground, both texts in the safe form")
    print(f"{'length':>7} {'ground':>7} {'clear black':>12} {'flattened':>10}")
    for budget in budgets:
        scores = {name: ([], []) for name in grounds}
        for _, rgba in chosen:
            clear = picturetext.decode(
                picturetext.encode(rgba, max_length=budget, form="safe", transparent=True),
                as_array=True)
            flat = picturetext.decode(picturetext.encode(rgba, max_length=budget, form="safe"),
                                      as_array=True).astype(float)
            for name, ground in grounds.items():
                reference = over(rgba, ground)
                scores[name][0].append(psnr(over(clear, ground), reference))
                scores[name][1].append(psnr(flat, reference))
        for name, (withClear, flattened) in scores.items():
            print(f"{budget:>7} {name:>7} {statistics.mean(withClear):>12.2f} "
                  f"{statistics.mean(flattened):>10.2f}")
    if len(sys.argv) == 2:
        compareThumbHash(Path(sys.argv[1]).resolve(), chosen)


if __name__ == "__main__":
    main()
