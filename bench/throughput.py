#!/usr/bin/env python3
"""Pictures a second through each way of encoding many: the command line's
batch (a folder), its stream (--files-from, names on standard input) and the
Python package on a Dask LocalCluster (examples/dask/), each on every core,
at 64 and 310 characters: pictures a second of wall time, as quiet as the
machine is, and the CPU time they took (every process the run started, as
the kernel counts it), which is what a million pictures cost in core-hours.
The Dask figures include starting a cluster of one worker process per core.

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

ROOT = Path(__file__).resolve().parent.parent
ICONS = Path("/usr/share/icons/Tango/32x32")
COUNT = 100
LENGTHS = (64, 310)


def cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def seconds(command, stdin=None):
    """Wall and CPU seconds of a command and every process it started."""
    start, started = time.monotonic(), cpu()
    subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - start, cpu() - started


def main():
    build, out = Path(sys.argv[1]), Path(sys.argv[2])
    cli = str(build / "picturetext")
    folder = out / "throughput"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    icons = sorted(ICONS.glob("*/*.png"))[:COUNT]
    for icon in icons:
        shutil.copy(icon, folder / f"{icon.parent.name}-{icon.name}")
    names = folder.with_suffix(".list")
    names.write_text("".join(f"{path}\n" for path in sorted(folder.iterdir())))
    cores = len(os.sched_getaffinity(0))

    print("\n== Many pictures: batch, stream and Dask, at 64 and 310 characters")
    print(f"  {len(icons)} Tango icons on {cores} cores: pictures a second (wall), CPU time")
    print("  a picture, and core-hours for a million")
    for length in LENGTHS:
        target = ["--max-length", str(length), "--json"]
        ways = {
            "batch (a folder)": lambda: seconds([cli, "encode", *target, str(folder)]),
            "stream (--files-from -)": lambda: seconds(
                [cli, "encode", *target, "--files-from", "-"], stdin=names.open()),
            "Dask LocalCluster": lambda: seconds(
                [sys.executable, str(ROOT / "examples/dask/encode_pictures.py"), "--workers",
                 str(cores), "--max-length", str(length), str(folder)]),
        }
        for way, measure in ways.items():
            wall, used = measure()
            each = used / len(icons)
            print(f"  {length:3} characters, {way:24} {len(icons) / wall:7.1f} a second "
                  f"{each:7.3f} s CPU {each * 1e6 / 3600:8.1f} core-hours", flush=True)


if __name__ == "__main__":
    main()
