#!/usr/bin/env python3
"""Icons with transparency shown over white, black and mid grey: our text
with the clear-black declaration (encode transparent=True) against our text
of the picture flattened (the library's auto background), both in the safe
form at the same length, as mean PSNR against the icon composited over
each ground. PSNR, not time: exact whatever the machine's load.

Usage: PYTHONPATH=BUILD/python bench/transparency.py   (the Python package)
Environment: QUALITY_ICON_STEP (one icon in N, default 9, as the bench).
"""
import os
import statistics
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


if __name__ == "__main__":
    main()
