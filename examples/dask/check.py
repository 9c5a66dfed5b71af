#!/usr/bin/env python3
"""Runs encode_pictures.py on a LocalCluster of 2 worker processes over 200
generated PNGs and checks its manifest, record for record, against the
command line's `encode --json` over the same folder.

    check.py PICTURETEXT [MAX-LENGTH]

PICTURETEXT is the built command line; the picturetext package must be
importable (PYTHONPATH), as `make dask-test` arranges.
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy
from PIL import Image

HERE = Path(__file__).resolve().parent
COUNT = 200


def picture(index):
    """A picture of its own size and kind: smooth or noisy, opaque or partly
    clear, few colours or many, grey or in colour."""
    rng = numpy.random.default_rng(index)
    height, width = (int(side) for side in rng.integers(8, 97, 2))
    y, x = numpy.mgrid[0:height, 0:width]
    smooth = numpy.stack([x * 255 // width, y * 255 // height, (x + y) * 127 // (width + height)],
                         axis=2)
    noise = rng.integers(0, 256, (height, width, 3))
    kind = index % 5
    rgb = (smooth if kind in (0, 3) else noise if kind == 1 else noise // 128 * 255)
    rgb = rgb.astype(numpy.uint8)
    if kind == 3:
        alpha = numpy.where(x < width // 3, 0, numpy.minimum(255, y * 400 // height))
        return Image.fromarray(numpy.dstack([rgb, alpha.astype(numpy.uint8)]), "RGBA")
    if kind == 4:
        return Image.fromarray(rgb[:, :, 0], "L")
    return Image.fromarray(rgb, "RGB")


def records(text):
    return [json.loads(line) for line in text.splitlines()]


def main():
    cli = sys.argv[1]
    max_length = sys.argv[2] if len(sys.argv) > 2 else "100"
    with tempfile.TemporaryDirectory() as work:
        folder = Path(work) / "pictures"
        folder.mkdir()
        for index in range(COUNT):
            picture(index).save(folder / f"picture{index:03}.png")
        expected = subprocess.run([cli, "encode", "--json", "--quiet", "--max-length", max_length,
                                   str(folder)], capture_output=True, text=True, check=True)
        manifest = Path(work) / "manifest.jsonl"
        subprocess.run([sys.executable, str(HERE / "encode_pictures.py"), "--workers", "2",
                        "--max-length", max_length, "-o", str(manifest), str(folder)],
                       check=True)
        got, wanted = records(manifest.read_text()), records(expected.stdout)
        if len(wanted) != COUNT:
            sys.exit(f"check.py: the command line gave {len(wanted)} records, not {COUNT}")
        differ = [(a, b) for a, b in zip(got, wanted) if a != b]
        for a, b in differ[:5]:
            print(f"check.py: Dask gave {a}\n          the command line {b}", file=sys.stderr)
        if differ or len(got) != len(wanted):
            sys.exit(f"check.py: {len(differ)} of {len(wanted)} records differ, "
                     f"{len(got)} written")
    print(f"check.py: {COUNT} pictures, every record the command line's", file=sys.stderr)


if __name__ == "__main__":
    main()
