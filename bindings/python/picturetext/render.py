"""Placeholders a page shows with no script: a text's picture as a data URL,
and the library's SVG or CSS around it.

    import picturetext
    url = picturetext.data_url(text)              # <img src=...>
    svg = picturetext.placeholder(text, "svg", width=320, height=200, soft=True)
"""

from __future__ import annotations

import base64
import ctypes
import io
from typing import Literal, Union

from . import _NO_MEMORY, HEIGHT, WIDTH, _error, _lib, _message, decode

_FORMS = {"svg": 0, "css": 1, "url": 2}


def data_url(text: Union[str, bytes], transparent: bool = False) -> str:
    """The text's picture as a data URL of a WebP lossless image, as Pillow
    writes one at its greatest effort (the same bytes as `picturetext
    render`, which uses the same libwebp). Black pixels are clear (alpha 0,
    every other pixel opaque) when a safe text declares it or transparent
    says so. A text that is not a picture raises Error, as decode does."""
    # decode gives RGBA, black clear, when the text declares it or when told.
    picture = decode(text, transparent=transparent).convert("RGBA")
    out = io.BytesIO()
    # For lossless WebP, quality is the effort spent looking for the smallest.
    picture.save(out, "WEBP", lossless=True, quality=100, method=6)
    return "data:image/webp;base64," + base64.b64encode(out.getvalue()).decode("ascii")


def placeholder(text: Union[str, bytes], form: Literal["svg", "css", "url"] = "svg",
                width: int = WIDTH, height: int = HEIGHT, soft: bool = False,
                transparent: bool = False) -> str:
    """The text's picture drawn at width x height CSS pixels, its
    proportions those: an <svg> element ("svg"), declarations for an
    element's style ("css": aspect-ratio and a background of that SVG) or
    that SVG as a data URL for an <img> ("url"). soft smooths the picture
    as a blur placeholder looks; transparent as for data_url."""
    if form not in _FORMS:
        raise ValueError(f"form must be svg, css or url, not {form!r}")
    for name, value in (("width", width), ("height", height)):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
        if not 0 < value < 2 ** 31:
            raise ValueError(f"{name} must be from 1 to {2 ** 31 - 1}, not {value}")
    clear = decode(text, transparent=transparent).mode == "RGBA"
    url = data_url(text, transparent).encode("ascii")
    arguments = (url, len(url), _FORMS[form], width, height, bool(soft), clear)
    length = _lib.picturetext_placeholder(*arguments, None, 0)
    if length == 0:  # the arguments were checked above: only memory is left
        raise _error(_NO_MEMORY, 0, _message(_NO_MEMORY, 0))
    out = ctypes.create_string_buffer(length + 1)
    _lib.picturetext_placeholder(*arguments, out, len(out))
    return out.value.decode("ascii")
