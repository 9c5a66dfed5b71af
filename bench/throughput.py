#!/usr/bin/env python3
"""Pictures per CPU-second through each way of encoding many, at default
effort, on every core: the command line's batch (a folder, --out-dir), its
stream (--files-from, names on standard input) and the Python package on a
Dask LocalCluster (examples/dask/), for icons and for photos at 32, 64, 100
and 310 characters, and what a million pictures cost in CPU-hours.

CPU time is user + system of every process a run started, as the kernel
counts it for the children this script waits for; it hardly depends on how
busy the machine is, while the wall time beside it does.

The icons are the Tango 32 x 32 icons bench/quality.py picks, given as their
PNG files; the photos are its photos, given as the full-size JPEGs, so that
the reader fits each as a user's batch would. A cell takes a count of
pictures chosen so that it lasts some seconds (a search for 32 characters
costs several times one for 310); a count above the set's takes its pictures
more than once, under names of their own.

Usage: bench/throughput.py BUILD-DIR OUT-DIR   (the package importable, as
bench/run.sh arranges through PYTHONPATH)
"""
import os
import resource
import shutil
import subprocess
import sys
import time
from pathlib import Path

import quality

ROOT = Path(__file__).resolve().parent.parent
# Pictures a cell, by length: some CPU-seconds of the command line's each.
ICON_COUNTS = {32: 72, 64: 72, 100: 216, 310: 288}
PHOTO_COUNTS = {32: 14, 64: 14, 100: 14, 310: 14}


def cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def seconds(command, stdin=None):
    """Wall and CPU seconds of a command and every process it started."""
    start, started = time.monotonic(), cpu()
    subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - start, cpu() - started


def spread(sources, count):
    """count of the sources, evenly spaced: each taken as often as any other, give or
    take one."""
    return [sources[i * len(sources) // count] for i in range(count)]


def linked(sources, folder):
    """A fresh folder of symlinks to the sources, each under a name of its own,
    and a file listing them, one a line."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for place, source in enumerate(sources):
        (folder / f"{place:04}-{source.parent.name}-{source.name}").symlink_to(source)
    names = folder.with_suffix(".list")
    names.write_text("".join(f"{path}\n" for path in sorted(folder.iterdir())))
    return names


def main():
    build, out = Path(sys.argv[1]), Path(sys.argv[2]) / "throughput"
    cli = str(build / "picturetext")
    dask = [sys.executable, str(ROOT / "examples/dask/encode_pictures.py")]
    cores = len(os.sched_getaffinity(0))
    icons, _ = quality.chosenIcons()
    photos = [quality.photoDir / f"{name}.jpg" for name in quality.photos]
    texts = out / "texts"

    print("\n== Many pictures: pictures per CPU-second (batch, stream and Dask, default effort)")
    print(f"  On every core ({cores}). CPU s: user + system seconds of every process the run")
    print("  started, as the kernel counts them; pictures per CPU-second and CPU-hours for a")
    print("  million come from it. Wall seconds on a shared machine vary from run to run.")
    print(f"  Icons: the {len(icons)} Tango 32 x 32 PNGs bench/quality.py picks; photos: its"
          f" {len(photos)} JPEGs,")
    print("  6 to 13 megapixels, fitted by the reader. A count above the set's repeats it.")
    empty = out / "empty"
    shutil.rmtree(empty, ignore_errors=True)
    empty.mkdir(parents=True)
    startWall, start = seconds([*dask, "--workers", str(cores), str(empty)])
    print(f"  Dask's cluster started and stopped with no pictures took {startWall:.1f} s wall,"
          f" {start:.1f} s CPU;")
    print("  its rows' figures per CPU-second and per million leave that out, as a million")
    print("  pictures spread it thin.")
    print(f"  {'pictures':8} {'length':>6}  {'way':23} {'count':>5} {'wall s':>7} {'CPU s':>7}"
          f" {'per CPU-s':>9} {'CPU-h/million':>13}")
    for kind, sources, counts in (("icons", icons, ICON_COUNTS), ("photos", photos, PHOTO_COUNTS)):
        for length, count in counts.items():
            folder = out / kind
            names = linked(spread(sources, count), folder)
            encode = [cli, "encode", "--max-length", str(length), "--quiet", "--out-dir", str(texts)]
            ways = {
                "batch (a folder)": ([*encode, str(folder)], None, 0),
                "stream (--files-from -)": ([*encode, "--files-from", "-"], names, 0),
                "Python on Dask": ([*dask, "--workers", str(cores), "--max-length", str(length),
                                    str(folder)], None, start),
            }
            for way, (command, stdin, fixed) in ways.items():
                shutil.rmtree(texts, ignore_errors=True)
                with open(stdin or os.devnull) as given:
                    wall, used = seconds(command, given)
                each = (used - fixed) / count
                print(f"  {kind:8} {length:6}  {way:23} {count:5} {wall:7.1f} {used:7.1f}"
                      f" {1 / each:9.1f} {each * 1e6 / 3600:13.1f}", flush=True)


if __name__ == "__main__":
    main()
