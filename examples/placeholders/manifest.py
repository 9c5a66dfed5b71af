#!/usr/bin/env python3
"""Writes a manifest of placeholder texts for the pictures in a folder.

    manifest.py FOLDER [--max-length N] [--background C] [-o FILE]

Every picture in FOLDER that picturetext reads (PNG, JPEG, WebP, GIF, TIFF,
SVG, PNM), read as it reads them, gets a text of at most N characters
(default 100): the text `picturetext encode --fit stretch` gives the same
file. The picture is stretched to 32 x 32 before it is coded, so that its
text, drawn back at the picture's own proportions, stands for the whole of
it; transparency becomes the page's background C (default white). The
manifest (default FOLDER/placeholders.json) lists, in name
order, each picture's file (relative to the manifest), size and text; the
page index.html beside this script shows the texts at once and the pictures
over them as they load.
"""
import argparse
import json
import os
import re
import sys
import xml.etree.ElementTree
from pathlib import Path

from PIL import Image, UnidentifiedImageError

import picturetext

# EXIF orientations that turn a picture a quarter, so that it shows with its
# width and height swapped.
QUARTER_TURNS = {5, 6, 7, 8}


def svg_size(path):
    """An SVG's size in pixels as a browser draws it in an <img>: its width
    and height, else its viewBox's."""
    root = xml.etree.ElementTree.parse(path).getroot()
    if not root.tag.endswith("svg"):
        raise UnidentifiedImageError(f"cannot identify image file {str(path)!r}")

    def pixels(name):
        number = re.fullmatch(r"\s*([0-9.]+)\s*(px)?\s*", root.get(name, ""))
        return round(float(number.group(1))) if number else None

    width, height = pixels("width"), pixels("height")
    box = root.get("viewBox", "").replace(",", " ").split()
    if (width is None or height is None) and len(box) == 4:
        width, height = round(float(box[2])), round(float(box[3]))
    return width or 300, height or 150


def shown_size(path):
    """The size a browser shows the picture at, upright."""
    try:
        with Image.open(path) as image:
            width, height = image.size
            turned = image.getexif().get(0x0112) in QUARTER_TURNS
            return (height, width) if turned else (width, height)
    except UnidentifiedImageError:
        return svg_size(path)


def entry(path, base, max_length, background):
    width, height = shown_size(path)
    text = picturetext.encode(path, max_length=max_length, fit="stretch", background=background)
    return {"src": Path(os.path.relpath(path, base)).as_posix(), "width": width,
            "height": height, "text": text}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--max-length", type=int, default=100,
                        help="characters in each text at most (default 100)")
    parser.add_argument("--background", default="white",
                        help="what transparency becomes: black, white, #rrggbb (default white)")
    parser.add_argument("-o", "--output", type=Path,
                        help="the manifest to write (default FOLDER/placeholders.json)")
    arguments = parser.parse_args()
    output = arguments.output or arguments.folder / "placeholders.json"
    pictures = []
    for path in sorted(arguments.folder.iterdir()):
        if not path.is_file() or path.resolve() == output.resolve():
            continue
        try:
            pictures.append(entry(path, output.parent, arguments.max_length,
                                  arguments.background))
        except (UnidentifiedImageError, xml.etree.ElementTree.ParseError, OSError,
                picturetext.Error) as error:
            print(f"manifest.py: skipping {path}: {error}", file=sys.stderr)
        except ValueError as error:
            sys.exit(f"manifest.py: {path}: {error}")
    manifest = {"maxLength": arguments.max_length, "fit": "stretch", "pictures": pictures}
    output.write_text(json.dumps(manifest, indent=1) + "\n", encoding="utf-8")
    print(f"manifest.py: {len(pictures)} pictures in {output}", file=sys.stderr)


if __name__ == "__main__":
    main()
