#!/usr/bin/env python3
"""Encodes many pictures on a Dask cluster into a JSON lines manifest.

    encode_pictures.py [--scheduler ADDRESS | --workers N] [--max-length N]
                       [--chunk N] [-o MANIFEST] (FOLDER | --files-from LIST)

The pictures are a folder's files (not its subfolders nor hidden files), by
name, or the paths LIST names, one a line. Each gets a line in MANIFEST
(default standard output) with the fields `picturetext encode --json` writes:
file, text, length, psnr (null when exact), colours, background, width and
height (as the file gives them); one that cannot be read or encoded gets its
file, the error and the fault's name instead. The lines come
in the pictures' order.

Without --scheduler the pictures are encoded by N worker processes on this
machine (a LocalCluster); with it, by the cluster whose scheduler listens at
ADDRESS (tcp://host:8786), whose workers need Pillow and the picturetext
package installed. Pictures go out in chunks, a few per worker at a time, so
that neither this process nor the scheduler holds a long list's records.
"""
import argparse
import json
import os
import sys
from itertools import islice

from dask.distributed import Client, LocalCluster, as_completed


def encode_chunk(paths, max_length):
    """The manifest's lines for a chunk of paths; run on a worker."""
    from PIL import Image

    import picturetext

    lines = []
    for path in paths:
        try:
            with Image.open(path) as image:
                width, height = image.size
                details = picturetext.encode_details(image, max_length=max_length)
            exact = details.psnr == float("inf")
            record = {"file": path, "text": details.text, "length": len(details.text),
                      "psnr": None if exact else float(f"{details.psnr:.2f}"),
                      "colours": details.colours, "background": details.background,
                      "width": width, "height": height}
        except picturetext.Error as error:
            record = {"file": path, "error": f"{path}: {error}", "fault": error.fault}
        except (OSError, ValueError) as error:
            record = {"file": path, "error": f"{path}: {error}", "fault": "unreadable_picture"}
        # DEL, which a terminal would not show, escaped as the command line does.
        lines.append(json.dumps(record, separators=(",", ":")).replace("\x7f", "\\u007f"))
    return "".join(line + "\n" for line in lines)


def pictures(folder, files_from):
    if files_from is not None:
        with open(files_from, encoding="utf-8", errors="surrogateescape") as names:
            yield from (name.rstrip("\n") for name in names if name.strip("\n"))
        return
    with os.scandir(folder) as entries:
        names = sorted(entry.path for entry in entries
                       if entry.is_file() and not entry.name.startswith("."))
    yield from names


def chunks(paths, size):
    paths = iter(paths)
    while chunk := list(islice(paths, size)):
        yield chunk


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--files-from", metavar="LIST")
    parser.add_argument("--scheduler", metavar="ADDRESS")
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--max-length", type=int)
    parser.add_argument("--chunk", type=int, default=16, help="pictures a task (default 16)")
    parser.add_argument("-o", "--output", default="-")
    arguments = parser.parse_args()
    if (arguments.folder is None) == (arguments.files_from is None):
        parser.error("give a FOLDER or --files-from LIST")

    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        client = Client(LocalCluster(n_workers=arguments.workers, threads_per_worker=1,
                                     processes=True, dashboard_address=None))
    in_flight = 4 * sum(client.nthreads().values())
    output = sys.stdout if arguments.output == "-" else open(arguments.output, "w")
    work = enumerate(chunks(pictures(arguments.folder, arguments.files_from), arguments.chunk))
    running = as_completed()
    done = {}
    written = 0

    def submit_next():
        for place, chunk in islice(work, 1):
            future = client.submit(encode_chunk, chunk, arguments.max_length, pure=False)
            future.place = place
            running.add(future)

    for _ in range(in_flight):
        submit_next()
    for future in running:
        done[future.place] = future.result()
        future.release()
        while written in done:
            output.write(done.pop(written))
            written += 1
        submit_next()
    output.flush()
    client.close()


if __name__ == "__main__":
    main()
