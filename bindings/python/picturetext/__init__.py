"""A 32 x 32 colour picture in a short text, and back.

    import picturetext
    from PIL import Image

    text = picturetext.encode(Image.open("photo.jpg"), max_length=140)
    picturetext.decode(text).resize((256, 256)).save("preview.png")

A text is a string of characters from U+0020 to U+007F. encode() takes a
Pillow image of any mode or a numpy uint8 array of H x W x 3 (RGB) or 4
(RGBA), of any size; it is fitted to 32 x 32 by the library's own fit, the
one the command line uses, so the same picture gives the same text. The work
is done by the C library built into this package; ctypes lets go of the GIL
while it runs, so threads can encode at once.
"""

import ctypes
import importlib.machinery
import numbers
import re
from pathlib import Path

try:
    import numpy
except ImportError:  # arrays are optional; images are not
    numpy = None
from PIL import Image

__all__ = ["encode", "decode", "Error", "__version__"]

WIDTH = 32
HEIGHT = 32
_RGB_BYTES = WIDTH * HEIGHT * 3
_MAX_TEXT_LENGTH = 201076
_OK = 0
# The library's faults by status, named as its header names them.
_FAULTS = {1: "empty_text", 2: "bad_character", 3: "too_short", 4: "left_over",
           5: "too_many_slots", 6: "too_many_colours", 7: "too_short_length",
           8: "not_reached", 9: "no_room", 10: "bad_argument"}
_EFFORTS = (1, 9)
_FITS = {"contain": 0, "cover": 1, "stretch": 2}
_BACKGROUND_AUTO = -1
_NAMED_BACKGROUNDS = {"auto": _BACKGROUND_AUTO, "black": 0x000000, "white": 0xFFFFFF}


class _Options(ctypes.Structure):
    _fields_ = [("max_length", ctypes.c_size_t), ("min_psnr", ctypes.c_double),
                ("exact", ctypes.c_int), ("effort", ctypes.c_int), ("threads", ctypes.c_int)]


class _Result(ctypes.Structure):
    _fields_ = [("length", ctypes.c_size_t), ("psnr", ctypes.c_double),
                ("colours", ctypes.c_int), ("where", ctypes.c_size_t)]


def _open_library():
    here = Path(__file__).resolve().parent
    for suffix in importlib.machinery.EXTENSION_SUFFIXES:
        path = here / ("_picturetext" + suffix)
        if path.exists():
            break
    else:
        raise ImportError(f"picturetext: no compiled library in {here}; "
                          "install the package with pip to build it")
    library = ctypes.CDLL(str(path))
    size_p = ctypes.POINTER(ctypes.c_size_t)
    signatures = {
        "picturetext_version": (ctypes.c_char_p, []),
        "picturetext_message": (ctypes.c_size_t, [ctypes.c_int, ctypes.c_size_t, ctypes.c_char_p,
                                                  ctypes.c_size_t, ctypes.c_char_p,
                                                  ctypes.c_size_t]),
        "picturetext_decode": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                              size_p]),
        "picturetext_fit": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_int, ctypes.c_long,
                                           ctypes.c_char_p, ctypes.POINTER(ctypes.c_long)]),
        "picturetext_default_options": (None, [ctypes.POINTER(_Options)]),
        "picturetext_encode": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(_Options),
                                              ctypes.c_char_p, ctypes.c_size_t,
                                              ctypes.POINTER(_Result)]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


_lib = _open_library()
__version__ = _lib.picturetext_version().decode("ascii")


class Error(ValueError):
    """A text the format does not allow, or a target no text meets, in the
    library's words; `fault` names it (bad_character, too_short, left_over,
    too_many_colours, not_reached, ...) and `where` is the offset, length or
    pixel its message gives."""

    def __init__(self, status, where, text=None, context=""):
        length = len(text) if text is not None else 0
        out = ctypes.create_string_buffer(256)
        _lib.picturetext_message(status, where, text, length, out, len(out))
        super().__init__(out.value.decode("ascii") + context)
        self.fault = _FAULTS.get(status, str(status))
        self.where = where


def _text_bytes(text):
    """One byte a character, so that the library's offsets are the string's
    indices; a character beyond U+00FF becomes 0x80, which is no digit either."""
    if isinstance(text, (bytes, bytearray)):
        return bytes(text)
    if not isinstance(text, str):
        raise TypeError(f"text must be a str, not {type(text).__name__}")
    return re.sub("[^\x00-\xff]", "\x80", text).encode("latin-1")


def decode(text, *, as_array=False):
    """The picture a text describes: a 32 x 32 RGB Pillow image, or with
    as_array=True a numpy uint8 array of shape (32, 32, 3).

    A text the format does not allow raises Error, a ValueError, saying
    where it fails.
    """
    raw = _text_bytes(text)
    rgb = ctypes.create_string_buffer(_RGB_BYTES)
    where = ctypes.c_size_t()
    status = _lib.picturetext_decode(raw, len(raw), rgb, ctypes.byref(where))
    if status != _OK:
        # The byte that stood in for a wide character is not named.
        named = not (_FAULTS.get(status) == "bad_character" and isinstance(text, str)
                     and where.value < len(text) and ord(text[where.value]) > 0xFF)
        raise Error(status, where.value, raw if named else None)
    if as_array:
        if numpy is None:
            raise ImportError("decode(as_array=True) needs numpy")
        return numpy.frombuffer(rgb.raw, dtype=numpy.uint8).reshape(HEIGHT, WIDTH, 3).copy()
    return Image.frombytes("RGB", (WIDTH, HEIGHT), rgb.raw)


def _pixels(picture):
    """(bytes, width, height, channels) of a Pillow image or numpy array."""
    if isinstance(picture, Image.Image):
        if picture.width < 1 or picture.height < 1:
            raise ValueError(f"picture is empty ({picture.width} x {picture.height})")
        if picture.mode == "I" or picture.mode.startswith("I;16"):
            # 16-bit grey, as a PNG of it opens: Pillow's own conversion
            # would clip the samples to 255 rather than scale them.
            picture = picture.convert("I").point(lambda value: value / 256).convert("L")
        transparent = "A" in picture.getbands() or "a" in picture.getbands() \
            or "transparency" in picture.info
        mode = "RGBA" if transparent else "RGB"
        if picture.mode != mode:
            picture = picture.convert(mode)
        return picture.tobytes(), picture.width, picture.height, len(mode)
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
    raise TypeError("picture must be a PIL.Image.Image or a numpy uint8 array, "
                    f"not {type(picture).__name__}")


def _background(background):
    if not isinstance(background, str):
        raise TypeError(f"background must be a str, not {type(background).__name__}")
    if background in _NAMED_BACKGROUNDS:
        return _NAMED_BACKGROUNDS[background]
    hex_digits = background[1:] if background.startswith("#") else background
    if re.fullmatch("[0-9a-fA-F]{3}", hex_digits) and background.startswith("#"):
        hex_digits = "".join(digit * 2 for digit in hex_digits)
    if not re.fullmatch("[0-9a-fA-F]{6}", hex_digits):
        raise ValueError("background must be auto, black, white, #rrggbb, rrggbb or #rgb, "
                         f"not {background!r}")
    return int(hex_digits, 16)


def _positive(name, value, kind):
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, kind):
        noun = "an integer" if kind is numbers.Integral else "a number"
        raise TypeError(f"{name} must be {noun}, not {type(value).__name__}")
    if not value > 0:
        raise ValueError(f"{name} must be above 0, not {value}")
    return value


def encode(picture, max_length=None, min_psnr=None, exact=False, effort=5, fit="contain",
           background="auto"):
    """The text of a picture.

    picture: a Pillow image (any mode) or a numpy uint8 array H x W x 3 or 4.
    max_length: the closest picture whose text has at most this many
        characters. min_psnr: the shortest text whose picture reaches this
        PSNR in dB. exact: the picture itself, or Error when it has too
        many colours. With none of them: the picture itself where it can be,
        else the program's own length.
    effort: 1 ... 9, more searches longer. fit: contain, cover or stretch.
    background: what padding and transparency become: auto (black or white,
        whichever keeps the picture visible), black, white or a hex colour.
    """
    if fit not in _FITS:
        raise ValueError(f"fit must be contain, cover or stretch, not {fit!r}")
    options = _Options()
    _lib.picturetext_default_options(ctypes.byref(options))
    # No text is longer than the longest, so a larger limit is the same one.
    options.max_length = min(_positive("max_length", max_length, numbers.Integral),
                             _MAX_TEXT_LENGTH)
    options.min_psnr = _positive("min_psnr", min_psnr, numbers.Real)
    options.exact = bool(exact)
    if isinstance(effort, bool) or not isinstance(effort, numbers.Integral):
        raise TypeError(f"effort must be an integer, not {type(effort).__name__}")
    if not _EFFORTS[0] <= effort <= _EFFORTS[1]:
        raise ValueError(f"effort must be {_EFFORTS[0]} to {_EFFORTS[1]}, not {effort}")
    options.effort = effort
    colour = _background(background)
    pixels, width, height, channels = _pixels(picture)

    rgb = ctypes.create_string_buffer(_RGB_BYTES)
    status = _lib.picturetext_fit(pixels, width, height, channels, _FITS[fit], colour, rgb, None)
    if status != _OK:
        raise Error(status, 0, context=f": a {width} x {height} picture")
    capacity = (options.max_length or _MAX_TEXT_LENGTH) + 1
    text = ctypes.create_string_buffer(capacity)
    result = _Result()
    status = _lib.picturetext_encode(rgb, ctypes.byref(options), text, capacity,
                                     ctypes.byref(result))
    if status != _OK:
        arguments = f": max_length={max_length}, min_psnr={min_psnr}, exact={exact}, " \
            f"effort={effort}"
        raise Error(status, result.where, context=arguments if
                    _FAULTS.get(status) == "bad_argument" else "")
    return text.raw[:result.length].decode("latin-1")
