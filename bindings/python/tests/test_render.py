"""The Python renderers: Pillow's WebP lossless data URL holds decode's
pixels (black clear when asked), is byte for byte the command line's (the
same libwebp), and sits in the library's placeholder words as the command
line writes them."""
import base64
import io
import subprocess

import numpy
import pytest
from PIL import Image

import picturetext

from test_picturetext import CLI, own_text


def exact_text(pixels):
    return picturetext.encode(Image.fromarray(pixels), exact=True)


def stripes():
    colours = numpy.array([[0, 0, 0], [9, 99, 199], [250, 200, 0], [255, 255, 255]],
                          dtype=numpy.uint8)
    return exact_text(colours[(numpy.arange(32)[:, None] + numpy.arange(32)) % 4])


TEXTS = {
    "the program's picture": own_text(),
    "stripes with black": stripes(),
    "all black": exact_text(numpy.zeros((32, 32, 3), dtype=numpy.uint8)),
    "one colour, no black": exact_text(numpy.full((32, 32, 3), 77, dtype=numpy.uint8)),
}


def cli(*arguments, text):
    return subprocess.run([str(CLI), *arguments, "-"], input=text.encode("latin-1"),
                          capture_output=True, check=True).stdout.decode("ascii").rstrip("\n")


@pytest.mark.parametrize("transparent", [False, True])
@pytest.mark.parametrize("name", TEXTS)
def test_data_url_is_the_picture_and_the_command_lines(name, transparent):
    text = TEXTS[name]
    url = picturetext.data_url(text, transparent=transparent)
    head = "data:image/webp;base64,"
    assert url.startswith(head)
    image = Image.open(io.BytesIO(base64.b64decode(url[len(head):])))
    assert image.format == "WEBP"
    rgba = numpy.asarray(image.convert("RGBA"))
    rgb = numpy.asarray(picturetext.decode(text))
    black = (rgb == 0).all(axis=2)
    clear = black if transparent else numpy.zeros_like(black)
    assert (rgba[..., 3] == numpy.where(clear, 0, 255)).all()
    assert (rgba[..., :3][~clear] == rgb[~clear]).all()
    assert url == cli("render", *(["--transparent"] if transparent else []), text=text)


@pytest.mark.parametrize("form, options, arguments", [
    ("svg", {}, ["--svg"]),
    ("svg", {"width": 320, "height": 200, "soft": True}, ["--svg", "--size", "320x200", "--soft"]),
    ("css", {"width": 4, "height": 3}, ["--css", "--size", "4x3"]),
    ("css", {"soft": True, "transparent": True}, ["--css", "--soft", "--transparent"]),
    ("url", {"soft": True}, ["--soft"]),
])
def test_placeholder_is_the_command_lines(form, options, arguments):
    text = TEXTS["stripes with black"]
    assert picturetext.placeholder(text, form, **options) == cli("render", *arguments, text=text)


@pytest.mark.parametrize("arguments, error", [
    ({"form": "html"}, ValueError),
    ({"width": 0}, ValueError),
    ({"height": 2 ** 31}, ValueError),
    ({"width": 1.5}, TypeError),
    ({"height": True}, TypeError),
])
def test_placeholder_refuses(arguments, error):
    with pytest.raises(error):
        picturetext.placeholder(own_text(), **arguments)


def test_a_text_that_is_not_a_picture_raises_as_decode_does():
    with pytest.raises(picturetext.Error, match="ends after 3 characters"):
        picturetext.data_url("abc")
