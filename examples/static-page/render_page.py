#!/usr/bin/env python3
"""Writes a static page whose placeholders need no JavaScript.

    render_page.py FOLDER [--max-length N] [--size S] [-o FILE]

Every picture that Pillow reads in FOLDER gets a text of at most N characters
(default 64), and the page (default FOLDER/index.html) shows each picture
drawn from its text, at the picture's own proportions, its longer side S CSS
pixels (default 256), in every form the renderers write: an <img> of the
placeholder's SVG, that SVG inline, the picture itself over the CSS
placeholder as its background (shown until the picture arrives), and the
soft placeholder. A picture with transparency is coded over black and drawn
with black clear. The page's Content-Security-Policy allows images from the
page's origin and data: URLs, and inline style attributes for the CSS form.
"""
import argparse
import html
import os
import sys
from pathlib import Path

from PIL import Image, UnidentifiedImageError

import picturetext

POLICY = "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'"
PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="{policy}">
<title>Placeholders with no JavaScript</title>
<style>
body {{ font: 14px sans-serif; background: #f4efe6; margin: 2em; }}
figure {{ display: flex; gap: 12px; align-items: flex-start; margin: 0 0 2em; }}
figcaption {{ width: 12em; }}
img, svg {{ display: block; }}
</style>
</head>
<body>
<h1>Placeholders with no JavaScript</h1>
{figures}
</body>
</html>
"""


def drawn_size(width, height, longer):
    scale = longer / max(width, height)
    return max(1, round(width * scale)), max(1, round(height * scale))


def figure(path, base, max_length, longer):
    with Image.open(path) as image:
        clear = "A" in image.getbands() or "transparency" in image.info
        text = picturetext.encode(image, max_length=max_length, fit="stretch",
                                  background="black" if clear else "white")
        width, height = drawn_size(*image.size, longer)
    look = dict(width=width, height=height, transparent=clear)
    src = html.escape(Path(os.path.relpath(path, base)).as_posix())
    attributes = f'data-text="{html.escape(text)}" data-transparent="{str(clear).lower()}"'
    return (f'<figure {attributes} data-width="{width}" data-height="{height}">\n'
            f'<figcaption>{html.escape(path.name)}: {len(text)} characters</figcaption>\n'
            f'<img class="url" alt="" width="{width}" height="{height}" '
            f'src="{picturetext.placeholder(text, "url", **look)}">\n'
            f'<div class="svg">{picturetext.placeholder(text, "svg", **look)}</div>\n'
            f'<img class="css" alt="" width="{width}" height="{height}" src="{src}" '
            f'style="{html.escape(picturetext.placeholder(text, "css", **look))}">\n'
            f'<img class="soft" alt="" width="{width}" height="{height}" '
            f'src="{picturetext.placeholder(text, "url", soft=True, **look)}">\n'
            '</figure>')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--max-length", type=int, default=64,
                        help="characters in each text at most (default 64)")
    parser.add_argument("--size", type=int, default=256,
                        help="each picture's longer side in CSS pixels (default 256)")
    parser.add_argument("-o", "--output", type=Path,
                        help="the page to write (default FOLDER/index.html)")
    arguments = parser.parse_args()
    output = arguments.output or arguments.folder / "index.html"
    figures = []
    for path in sorted(arguments.folder.iterdir()):
        if not path.is_file() or path.resolve() == output.resolve():
            continue
        try:
            figures.append(figure(path, output.parent, arguments.max_length, arguments.size))
        except (UnidentifiedImageError, OSError) as error:
            print(f"render_page.py: skipping {path}: {error}", file=sys.stderr)
    output.write_text(PAGE.format(policy=POLICY, figures="\n".join(figures)), encoding="utf-8")
    print(f"render_page.py: {len(figures)} pictures in {output}", file=sys.stderr)


if __name__ == "__main__":
    main()
