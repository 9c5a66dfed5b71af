"""A 32 x 32 colour picture in a short text, and back.

    import picturetext
    from PIL import Image

    text = picturetext.encode("photo.jpg", max_length=140)
    picturetext.decode(text).resize((256, 256)).save("preview.png")

A text is a string of characters from U+0020 to U+007F. encode() takes a
picture file's path, read by the command line's own readers (libvips: turned
upright by its EXIF orientation, its colour profile or CMYK taken to sRGB),
so that a path gives the text `picturetext encode` gives for the same file;
or pixels as they stand: a Pillow image of any mode or a numpy uint8 array
of H x W x 3 (RGB) or 4 (RGBA). Any size is fitted to 32 x 32 by the
library's own fit, the one the command line uses. The work is done by the C
library built into this package; ctypes lets go of the GIL while it runs, so
threads can encode at once.
"""

from __future__ import annotations

import ctypes
import importlib.machinery
import numbers
import os
from pathlib import Path
from typing import TYPE_CHECKING, Literal, NamedTuple, Optional, Union

try:
    import numpy
except ImportError:  # arrays are optional; images are not
    numpy = None
from PIL import Image

if TYPE_CHECKING:
    import numpy.typing

__all__ = ["encode", "encode_details", "Details", "decode", "safe_text", "data_url", "placeholder",
           "Error", "NoMemory", "SHORTEST_LENGTH", "__version__"]

WIDTH = 32
HEIGHT = 32
_RGB_BYTES = WIDTH * HEIGHT * 3
_FITS = {"contain": 0, "cover": 1, "stretch": 2}
# encode()'s arguments by their places in picturetext_encode_plain, as a
# bad argument's `where` counts them.
_ENCODE_ARGUMENTS = {2: "max_length", 3: "min_psnr", 4: "exact", 5: "effort"}


def _open_library() -> ctypes.CDLL:
    here = Path(__file__).resolve().parent
    for suffix in importlib.machinery.EXTENSION_SUFFIXES:
        path = here / ("_picturetext" + suffix)
        if path.exists():
            break
    else:
        raise ImportError(f"picturetext: no compiled library in {here}; "
                          "install the package with pip to build it")
    library = ctypes.CDLL(str(path))
    c = ctypes
    size_p = c.POINTER(c.c_size_t)
    signatures = {
        "picturetext_version": (c.c_char_p, []),
        "picturetext_shortest_length": (c.c_size_t, []),
        "picturetext_max_text_length": (c.c_size_t, []),
        "picturetext_status_name": (c.c_char_p, [c.c_int]),
        "picturetext_message": (c.c_size_t, [c.c_int, c.c_size_t, c.c_char_p, c.c_size_t,
                                             c.c_char_p, c.c_size_t]),
        "picturetext_read_text": (c.c_int, [c.c_char_p, c.c_size_t, c.c_char_p, c.c_size_t,
                                            size_p, size_p]),
        "picturetext_read": (c.c_int, [c.c_char_p, c.c_size_t, c.c_int, c.c_char_p, c.c_size_t,
                                       size_p, c.POINTER(c.c_int), size_p]),
        "picturetext_safe_text": (c.c_int, [c.c_char_p, c.c_size_t, c.c_int, c.c_char_p,
                                            c.c_size_t, size_p, size_p]),
        "picturetext_safe_length": (c.c_size_t, [c.c_size_t]),
        "picturetext_clear_black": (c.c_int, [c.c_char_p, c.c_char_p, c.c_char_p]),
        "picturetext_decode": (c.c_int, [c.c_char_p, c.c_size_t, c.c_char_p, size_p]),
        "picturetext_parse_colour": (c.c_int, [c.c_char_p, c.c_size_t, c.POINTER(c.c_long)]),
        "picturetext_fit": (c.c_int, [c.c_char_p, c.c_int, c.c_int, c.c_int, c.c_int, c.c_long,
                                      c.c_char_p, c.POINTER(c.c_long)]),
        "picturetext_read_picture": (c.c_int, [c.c_char_p, c.c_size_t, c.c_int, c.c_long,
                                               c.c_char_p, c.POINTER(c.c_long), c.c_char_p,
                                               c.c_size_t]),
        "picturetext_encode_plain": (c.c_int, [c.c_char_p, c.c_size_t, c.c_double, c.c_int,
                                               c.c_int, c.c_int, c.c_char_p, c.c_size_t,
                                               size_p, c.POINTER(c.c_double),
                                               c.POINTER(c.c_int), size_p]),
        "picturetext_placeholder": (c.c_size_t, [c.c_char_p, c.c_size_t, c.c_int, c.c_int,
                                                 c.c_int, c.c_int, c.c_int, c.c_char_p,
                                                 c.c_size_t]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


_lib = _open_library()
__version__: str = _lib.picturetext_version().decode("ascii")
_OK = 0
# The library names its statuses; no_memory is found by its name, not copied.
_NO_MEMORY: int = next(status for status in range(256)
                       if _lib.picturetext_status_name(status) == b"no_memory")
_MAX_TEXT_LENGTH: int = _lib.picturetext_max_text_length()
#: The shortest length any text has: a smaller max_length finds no text.
SHORTEST_LENGTH: int = _lib.picturetext_shortest_length()


def _status_name(status: int) -> str:
    name = _lib.picturetext_status_name(status)
    return name.decode("ascii") if name is not None else str(status)


def _message(status: int, where: int, text: Optional[bytes] = None) -> str:
    out = ctypes.create_string_buffer(256)
    _lib.picturetext_message(status, where, text, len(text) if text is not None else 0,
                             out, len(out))
    return out.value.decode("ascii")


class Error(ValueError):
    """A text the format does not allow, a target no text meets or an
    argument the library refuses, in the library's words; `fault` names it
    as the library does (bad_character, too_short, left_over,
    too_many_colours, not_reached, bad_argument, ...) and `where` is the
    offset, length or pixel its message gives. A file no reader reads is
    bad_picture, in the readers' words. A min_psnr no text reaches
    (not_reached) says the closest the search found: `closest_psnr` in dB
    and `closest_length` in characters, None for every other fault."""

    fault: str
    where: int
    closest_psnr: Optional[float] = None
    closest_length: Optional[int] = None

    def __init__(self, status: int, where: int, message: str):
        super().__init__(message)
        self.fault = _status_name(status)
        self.where = where


class NoMemory(Error, MemoryError):
    """The library found too little memory for the call (its fault
    no_memory): an Error, and a MemoryError as Python's own would be."""


def _error(status: int, where: int, message: str) -> Error:
    return (NoMemory if _status_name(status) == "no_memory" else Error)(status, where, message)


def _text_bytes(text: Union[str, bytes, bytearray]) -> bytes:
    """One byte a character, so that the library's offsets are the string's
    indices: a character beyond ASCII becomes the first byte of its UTF-8,
    the byte the command line names for the same text in a file."""
    if isinstance(text, (bytes, bytearray)):
        return bytes(text)
    if not isinstance(text, str):
        raise TypeError(f"text must be a str, not {type(text).__name__}")
    return bytes(ord(c) if c < "\x80" else c.encode("utf-8", "surrogatepass")[0] for c in text)


_FORMS = {"auto": 0, "plain": 1, "safe": 2}


def decode(text: Union[str, bytes], *, as_array: bool = False, form: str = "auto",
           transparent: bool = False) -> Union[Image.Image, numpy.typing.NDArray[numpy.uint8]]:
    """The picture a text describes: a 32 x 32 RGB Pillow image, or with
    as_array=True a numpy uint8 array of shape (32, 32, 3).

    The text is read as every front end reads one: as it stands less one
    line end (LF or CRLF), so a file's contents will do, or else as the C
    string literals `picturetext encode --cxx` writes; in the plain or the
    safe form, told nothing (form "auto"), or as `form` ("plain", "safe")
    says. One the format does not allow raises Error, a ValueError, saying
    where it fails. When the text declares its black pixels clear (a safe
    text can), or `transparent` says so beside a plain one, the picture is
    RGBA (shape (32, 32, 4)): black pixels alpha 0, every other 255.
    """
    if form not in _FORMS:
        raise ValueError(f"form must be auto, plain or safe, not {form!r}")
    raw = _text_bytes(text)
    held = ctypes.create_string_buffer(len(raw) + 1)
    length = ctypes.c_size_t()
    where = ctypes.c_size_t()
    clear = ctypes.c_int()
    status = _lib.picturetext_read(raw, len(raw), _FORMS[form], held, len(held),
                                   ctypes.byref(length), ctypes.byref(clear),
                                   ctypes.byref(where))
    if status != _OK:
        raise _error(status, where.value, _message(status, where.value, raw[:length.value]))
    rgb = ctypes.create_string_buffer(_RGB_BYTES)
    status = _lib.picturetext_decode(held, length.value, rgb, ctypes.byref(where))
    if status != _OK:  # a text the library read is one: never
        raise _error(status, where.value, _message(status, where.value))
    pixels, mode = rgb.raw, "RGB"
    if clear.value or transparent:
        pixels, mode = _with_alpha(pixels), "RGBA"
    if as_array:
        if numpy is None:
            raise ImportError("decode(as_array=True) needs numpy")
        return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(HEIGHT, WIDTH,
                                                                   len(mode)).copy()
    return Image.frombytes(mode, (WIDTH, HEIGHT), pixels)


def _with_alpha(rgb: bytes) -> bytes:
    """RGBA of RGB pixels whose black is clear."""
    out = bytearray()
    for i in range(0, len(rgb), 3):
        pixel = rgb[i:i + 3]
        out += pixel + (b"\x00" if pixel == b"\x00\x00\x00" else b"\xff")
    return bytes(out)


def safe_text(text: Union[str, bytes], *, transparent: bool = False) -> str:
    """The safe form of a plain text: the same picture in 88 characters that
    need no escaping in markup, JSON or source literals, with a check, and
    declaring black pixels clear when `transparent`. A text that does not
    decode raises Error."""
    raw = _text_bytes(text)
    out = ctypes.create_string_buffer(_lib.picturetext_safe_length(len(raw)) + 1)
    length = ctypes.c_size_t()
    where = ctypes.c_size_t()
    status = _lib.picturetext_safe_text(raw, len(raw), 1 if transparent else 0, out, len(out),
                                        ctypes.byref(length), ctypes.byref(where))
    if status != _OK:
        raise _error(status, where.value, _message(status, where.value, raw))
    return out.raw[:length.value].decode("ascii")


def _pillow_pixels(picture: Image.Image) -> tuple[bytes, int, int, int]:
    if picture.width < 1 or picture.height < 1:
        raise ValueError(f"picture is empty ({picture.width} x {picture.height})")
    if picture.mode == "I" or picture.mode.startswith("I;16"):
        # 16-bit grey, as a PNG of it opens: Pillow's own conversion
        # would clip the samples to 255 rather than scale them.
        picture = picture.convert("I").point(lambda value: value / 256).convert("L")
    elif picture.mode in ("La", "RGBa"):
        # Premultiplied: Pillow turns only RGBa back into straight alpha.
        if picture.mode == "La":
            grey, alpha = picture.split()
            picture = Image.merge("RGBa", (grey, grey, grey, alpha))
        picture = picture.convert("RGBA")
    transparent = "A" in picture.getbands() or "transparency" in picture.info
    mode = "RGBA" if transparent else "RGB"
    if picture.mode != mode:
        picture = picture.convert(mode)
    return picture.tobytes(), picture.width, picture.height, len(mode)


def _pixels(picture: Union[Image.Image, numpy.typing.NDArray[numpy.uint8]]
            ) -> tuple[bytes, int, int, int]:
    """(bytes, width, height, channels) of a Pillow image or numpy array."""
    if isinstance(picture, Image.Image):
        return _pillow_pixels(picture)
    if numpy is not None and isinstance(picture, numpy.ndarray):
        if picture.dtype != numpy.uint8:
            raise TypeError(f"picture array must be of uint8, not {picture.dtype}")
        if picture.ndim != 3 or picture.shape[2] not in (3, 4):
            raise ValueError("picture array must be H x W x 3 (RGB) or H x W x 4 (RGBA), "
                             f"not {' x '.join(map(str, picture.shape))}")
        height, width, channels = picture.shape
        if width < 1 or height < 1:
            raise ValueError(f"picture is empty ({width} x {height})")
        return numpy.ascontiguousarray(picture).tobytes(), width, height, channels
    raise TypeError("picture must be a path, a PIL.Image.Image or a numpy uint8 array, "
                    f"not {type(picture).__name__}")


def _fitted_file(path: Union[str, os.PathLike], fit: int, background: int
                 ) -> tuple[ctypes.Array[ctypes.c_char], ctypes.c_long]:
    """The picture file at `path` fitted to 32 x 32, read as the command line
    reads it; a file it cannot read raises Error with the reader's words."""
    data = Path(path).read_bytes()
    rgb = ctypes.create_string_buffer(_RGB_BYTES)
    used = ctypes.c_long()
    fault = ctypes.create_string_buffer(512)
    status = _lib.picturetext_read_picture(data, len(data), fit, background, rgb,
                                           ctypes.byref(used), fault, len(fault))
    if _status_name(status) == "no_memory":
        raise _error(status, 0, f"{os.fsdecode(path)}: {_message(status, 0)}")
    if status != _OK:
        error = Error(status, 0, f"{os.fsdecode(path)}: {fault.value.decode('utf-8', 'replace')}")
        error.fault = "bad_picture"
        raise error
    return rgb, used


def _fitted(picture, fit: int, background: int
            ) -> tuple[ctypes.Array[ctypes.c_char], ctypes.c_long]:
    """The picture fitted to 32 x 32, and what padding and transparency
    became (0xRRGGBB)."""
    if isinstance(picture, (str, os.PathLike)):
        return _fitted_file(picture, fit, background)
    pixels, width, height, channels = _pixels(picture)
    rgb = ctypes.create_string_buffer(_RGB_BYTES)
    used = ctypes.c_long()
    status = _lib.picturetext_fit(pixels, width, height, channels, fit, background, rgb,
                                  ctypes.byref(used))
    if status != _OK:
        raise _error(status, 0, _message(status, 0) + f": a {width} x {height} picture")
    return rgb, used


def _background(background: str) -> int:
    if not isinstance(background, str):
        raise TypeError(f"background must be a str, not {type(background).__name__}")
    spelling = background.encode("utf-8")
    colour = ctypes.c_long()
    status = _lib.picturetext_parse_colour(spelling, len(spelling), ctypes.byref(colour))
    if status != _OK:
        raise Error(status, 0, "background must be auto, black, white, rrggbb, #rrggbb, rgb "
                    f"or #rgb, not {background!r}")
    return colour.value


def _positive(name: str, value: Optional[numbers.Real], kind: type) -> numbers.Real:
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, kind):
        noun = "an integer" if kind is numbers.Integral else "a number"
        raise TypeError(f"{name} must be {noun}, not {type(value).__name__}")
    if not value > 0:
        raise ValueError(f"{name} must be above 0, not {value}")
    return value


class Details(NamedTuple):
    """An encode's text with what the command line's --json says of it."""

    text: str
    psnr: float  # of the text's picture against the fitted input; inf when exact
    colours: int  # distinct colours in the text's picture
    background: str  # what padding and transparency became: black, white or #rrggbb


def _colour_name(colour: int) -> str:
    return {0x000000: "black", 0xFFFFFF: "white"}.get(colour, f"#{colour:06x}")


def encode(picture: Union[str, os.PathLike, Image.Image, numpy.typing.NDArray[numpy.uint8]],
           max_length: Optional[int] = None, min_psnr: Optional[float] = None,
           exact: bool = False, effort: Optional[int] = None,
           fit: Literal["contain", "cover", "stretch"] = "contain",
           background: str = "auto", form: Literal["plain", "safe"] = "plain",
           transparent: bool = False) -> str:
    """The text of a picture.

    picture: a picture file's path (str or os.PathLike), in any form the
        command line reads; or pixels as they stand: a Pillow image (any
        mode) or a numpy uint8 array H x W x 3 or 4.
    max_length: the closest picture whose text has at most this many
        characters (SHORTEST_LENGTH at least). min_psnr: the shortest text
        whose picture reaches this PSNR in dB. exact: the picture itself, or
        Error when it has too many colours; a min_psnr no text reaches raises
        Error with the closest found (closest_psnr, closest_length). With
        none of them: the exact text if it has at most 310 characters, else
        the closest within 310.
    Raises Error for a fault the library finds, and NoMemory (an Error and
    a MemoryError) when the library runs short of memory.
    effort: 1 ... 9, more searches longer; None: the library's default.
    fit: contain, cover or stretch.
    background: what padding and transparency become: auto (white when most
        of the picture is near black, else black), black,
        white or a hex colour (rrggbb, #rrggbb, rgb or #rgb).
    form: plain, or safe (see safe_text); max_length then counts the safe
        text's characters.
    transparent: pixels less than half opaque become black, declared clear
        (only the safe form carries the declaration); the others keep their
        own colour, and opaque black becomes (0, 0, 1).
    """
    return encode_details(picture, max_length, min_psnr, exact, effort, fit, background, form,
                          transparent).text


def encode_details(picture: Union[str, os.PathLike, Image.Image,
                                   numpy.typing.NDArray[numpy.uint8]],
                   max_length: Optional[int] = None, min_psnr: Optional[float] = None,
                   exact: bool = False, effort: Optional[int] = None,
                   fit: Literal["contain", "cover", "stretch"] = "contain",
                   background: str = "auto", form: Literal["plain", "safe"] = "plain",
                   transparent: bool = False) -> Details:
    """encode(), with the PSNR, colours and background the command line's
    --json records give beside the text."""
    if fit not in _FITS:
        raise ValueError(f"fit must be contain, cover or stretch, not {fit!r}")
    if form not in ("plain", "safe"):
        raise ValueError(f"form must be plain or safe, not {form!r}")
    # No text is longer than the longest, so a larger limit is the same one.
    wanted = _positive("max_length", max_length, numbers.Integral)
    limit = int(min(wanted, _MAX_TEXT_LENGTH))
    # A safe text's limit is that of the longest plain text it can spell.
    while form == "safe" and limit > 1 and _lib.picturetext_safe_length(limit) > wanted:
        limit -= 1
    target = _positive("min_psnr", min_psnr, numbers.Real)
    if effort is not None and (isinstance(effort, bool) or
                               not isinstance(effort, numbers.Integral)):
        raise TypeError(f"effort must be an integer, not {type(effort).__name__}")
    rgb, used = _fitted(picture, _FITS[fit], _background(background))
    if transparent:
        # The picture over black and over white tells each pixel's alpha.
        over_black, _ = _fitted(picture, _FITS[fit], 0)
        over_white, _ = _fitted(picture, _FITS[fit], 0xFFFFFF)
        _lib.picturetext_clear_black(over_black, over_white, rgb)
    capacity = (limit or _MAX_TEXT_LENGTH) + 1
    text = ctypes.create_string_buffer(capacity)
    length = ctypes.c_size_t()
    where = ctypes.c_size_t()
    psnr = ctypes.c_double()
    colours = ctypes.c_int()
    # 0 asks for the library's default. An effort beyond a C int is out of
    # range as surely as 0 or 10, and is passed as one the library refuses
    # rather than cut to a valid one.
    c_effort = 0 if effort is None else effort if 0 < effort <= 2 ** 31 - 1 else -1
    status = _lib.picturetext_encode_plain(rgb, limit, target, bool(exact), c_effort, 0, text,
                                           capacity, ctypes.byref(length), ctypes.byref(psnr),
                                           ctypes.byref(colours), ctypes.byref(where))
    if status != _OK:
        message = _message(status, where.value)
        if _status_name(status) == "not_reached":
            # The command line's words for it.
            error = Error(status, where.value, f"min_psnr {min_psnr:g} not found; the closest "
                          f"found is {psnr.value:.2f} dB at {length.value} characters")
            error.closest_psnr = psnr.value
            error.closest_length = length.value
            raise error
        if _status_name(status) == "bad_argument":
            given = dict(max_length=max_length, min_psnr=min_psnr, exact=exact, effort=effort)
            name = _ENCODE_ARGUMENTS.get(where.value, "an argument")
            # Of two targets, the library names the later.
            why = "one target too many" if name in ("min_psnr", "exact") and \
                sum(map(bool, (max_length, min_psnr, exact))) > 1 else "out of range"
            message = f"{name}: {why}: " + \
                ", ".join(f"{key}={value}" for key, value in given.items())
        raise _error(status, where.value, message)
    plain = text.raw[:length.value]
    return Details(safe_text(plain, transparent=transparent) if form == "safe"
                   else plain.decode("latin-1"), psnr.value, colours.value,
                   _colour_name(used.value))


from .render import data_url, placeholder  # noqa: E402  (it needs what is above)
