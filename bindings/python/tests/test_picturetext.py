import codecs
import json
import os
import re
import subprocess
import sys
import tarfile
from pathlib import Path

import numpy
import pytest
from PIL import Image

import picturetext

ROOT = Path(__file__).resolve().parents[3]
CLI = Path(os.environ.get("PICTURETEXT_CLI", ROOT / "build" / "picturetext"))


def own_text():
    """The program's own text, from the C++ literal it is built with."""
    header = (ROOT / "picture" / "picture_text.h").read_text()
    literal = header.split("pictureText[] =", 1)[1].split("// clang-format on", 1)[0]
    pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', literal)
    return codecs.decode("".join(pieces), "unicode_escape")


def listing():
    rows = (ROOT / "tests" / "data" / "picture.listing").read_text().split("\n")
    values = [[int(v) for v in row.split()] for row in rows if row]
    return numpy.array(values, dtype=numpy.uint8).reshape(32, 32, 3)


def noise(height, width, channels=3, colours=256, seed=1):
    return numpy.random.default_rng(seed).integers(
        0, colours, (height, width, channels)).astype(numpy.uint8) * (256 // colours)


def psnr(a, b):
    mse = numpy.mean((a.astype(float) - b.astype(float)) ** 2)
    return float("inf") if mse == 0 else 10 * numpy.log10(255 ** 2 / mse)


def test_version_is_the_projects():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert picturetext.__version__ == re.search(r"project\(picture VERSION ([0-9.]+)",
                                                cmake).group(1)


def test_own_text_decodes_to_the_listing():
    text = own_text()
    assert len(text) == 310
    assert numpy.array_equal(picturetext.decode(text, as_array=True), listing())
    image = picturetext.decode(text)
    assert (image.mode, image.size) == ("RGB", (32, 32))
    assert image.tobytes() == listing().tobytes()


def test_exact_round_trip():
    picture = noise(32, 32, colours=4)  # 64 colours at most: within the 93
    text = picturetext.encode(picture, exact=True)
    assert numpy.array_equal(picturetext.decode(text, as_array=True), picture)
    # Any limit beyond the text's length finds it too, however it is given.
    for limit in (numpy.int64(len(text)), 2 ** 64 + 100):
        assert picturetext.encode(picture, max_length=limit) == text
    # The program's picture comes back exactly from a text of its own.
    again = picturetext.encode(Image.fromarray(listing()), exact=True)
    assert numpy.array_equal(picturetext.decode(again, as_array=True), listing())


@pytest.mark.parametrize("max_length", [62, 140, 310])
def test_max_length_bounds_the_text(max_length):
    picture = noise(32, 32)
    text = picturetext.encode(picture, max_length=max_length)
    assert 0 < len(text) <= max_length
    assert all(0x20 <= ord(c) <= 0x7F for c in text)
    picturetext.decode(text)


def test_min_psnr_is_reached():
    picture = numpy.asarray(Image.fromarray(noise(4, 4)).resize((32, 32), Image.BILINEAR))
    text = picturetext.encode(picture, min_psnr=25)
    assert psnr(picturetext.decode(text, as_array=True), picture) >= 25
    assert len(text) < len(picturetext.encode(picture, min_psnr=30))


def rgb_of(picture, background=(0, 0, 0)):
    """What an RGBA picture looks like over a background, for opaque or clear pixels."""
    rgb = picture[..., :3].copy()
    rgb[picture[..., 3] == 0] = background
    return rgb


@pytest.mark.parametrize("mode", ["RGB", "RGBA", "L", "LA", "P", "1", "I;16"])
def test_image_modes_give_the_pictures_text(mode):
    grey = noise(32, 32, 1, colours=8)[..., 0]
    if mode == "I;16":
        # A 16-bit grey PNG: its samples are scaled to 8 bits, not clipped.
        image = Image.fromarray(grey.astype(numpy.uint16) * 257)
        expected = numpy.repeat(grey[..., None], 3, axis=2)
    else:
        rgba = noise(32, 32, 4, colours=4)
        rgba[..., 3] = numpy.where(grey > 128, 255, 0)
        image = Image.fromarray(rgba, "RGBA").convert(mode)
        expected = numpy.asarray(image.convert("RGBA"))
        expected = rgb_of(expected) if "A" in mode else expected[..., :3]
    assert picturetext.encode(image, background="black") == \
        picturetext.encode(expected, background="black")


@pytest.mark.parametrize("premultiplied, straight", [("La", "LA"), ("RGBa", "RGBA")])
def test_premultiplied_modes_give_the_straight_pictures_text(premultiplied, straight):
    # Opaque or clear only, where premultiplied and straight samples agree.
    rgba = noise(32, 32, 4, colours=4)
    rgba[..., 3] = numpy.where(rgba[..., 3] > 100, 255, 0)
    bands = Image.fromarray(rgba, "RGBA").convert(straight).split()
    assert picturetext.encode(Image.merge(premultiplied, bands), background="black") == \
        picturetext.encode(Image.merge(straight, bands), background="black")


def test_palette_transparency_is_flattened():
    image = Image.new("P", (32, 32), 1)
    image.putpalette([0, 0, 0, 200, 10, 20])
    image.info["transparency"] = 1
    decoded = picturetext.decode(picturetext.encode(image, background="#00ff00"), as_array=True)
    assert (decoded == (0, 255, 0)).all()


def test_fit_modes_and_padding():
    # Red, green and blue thirds, 96 x 32.
    thirds = numpy.zeros((32, 96, 3), dtype=numpy.uint8)
    for third in range(3):
        thirds[:, 32 * third:32 * (third + 1), third] = 255

    def fitted(**options):
        return picturetext.decode(picturetext.encode(thirds, **options), as_array=True)

    assert (fitted(fit="cover") == (0, 255, 0)).all()
    stretched = fitted(fit="stretch")
    assert (stretched[:, 0] == (255, 0, 0)).all() and (stretched[:, -1] == (0, 0, 255)).all()
    contained = fitted(fit="contain", background="white")
    assert (contained[0] == 255).all() and (contained[16, 0] == (255, 0, 0)).all()


@pytest.mark.parametrize("colour, background", [((0, 0, 128), 255), ((255, 255, 128), 0)])
def test_auto_background_keeps_the_picture_visible(colour, background):
    wide = numpy.full((16, 32, 3), colour, dtype=numpy.uint8)
    padding = picturetext.decode(picturetext.encode(wide), as_array=True)[0]
    assert (padding == background).all()


def run_cli(*arguments):
    if not CLI.exists():
        pytest.skip(f"no {CLI}: build it with make build, or name it in PICTURETEXT_CLI")
    done = subprocess.run([str(CLI), *arguments], capture_output=True, text=True, check=True)
    return done.stdout.rstrip("\n")


# A file, the Pillow image of it and its pixels give the command line's text
# (test_same_file.py has files a reader must turn, convert or decode whole).
@pytest.mark.parametrize("name, picture", [
    ("noise", noise(32, 32)),
    ("few colours", noise(32, 32, colours=2)),
    ("smooth", numpy.asarray(Image.fromarray(noise(3, 3)).resize((32, 32), Image.BICUBIC))),
    ("the program's", listing()),
    ("wide", numpy.asarray(Image.fromarray(noise(4, 6)).resize((300, 200), Image.BICUBIC))),
])
def test_same_text_as_the_command_line(tmp_path, name, picture):
    path = tmp_path / "picture.png"
    Image.fromarray(picture).save(path)
    expected = run_cli("encode", "--max-length", "140", str(path))
    assert picturetext.encode(path, max_length=140) == expected
    assert picturetext.encode(Image.open(path), max_length=140) == expected
    assert picturetext.encode(picture, max_length=140) == expected


def half_clear(height, width):
    picture = noise(height, width, channels=4)
    picture[:, : width // 2, 3] = 0
    picture[:, width // 2:, 3] = 255
    return picture


# What --json says beside the text, for pictures lossy and exact, opaque and
# half clear over each background.
@pytest.mark.parametrize("name, picture, options", [
    ("lossy", noise(32, 32), ["--max-length", "80"]),
    ("exact", noise(32, 32, colours=2), []),
    ("half clear, auto", half_clear(32, 32), ["--max-length", "120"]),
    ("half clear, a colour", half_clear(32, 32), ["--max-length", "120", "--background", "3a7"]),
])
def test_details_are_the_command_lines_record(tmp_path, name, picture, options):
    path = tmp_path / "picture.png"
    Image.fromarray(picture).save(path)
    record = json.loads(run_cli("encode", "--json", *options, str(path)))
    keywords = dict(zip((o.lstrip("-").replace("-", "_") for o in options[::2]), options[1::2]))
    if "max_length" in keywords:
        keywords["max_length"] = int(keywords["max_length"])
    details = picturetext.encode_details(Image.open(path), **keywords)
    assert details.text == record["text"] == picturetext.encode(Image.open(path), **keywords)
    assert record["length"] == len(details.text)
    assert record["psnr"] == (None if details.psnr == float("inf") else
                              float(f"{details.psnr:.2f}"))
    assert (details.colours, details.background) == (record["colours"], record["background"])


def test_decode_agrees_with_the_command_line(tmp_path):
    text = picturetext.encode(noise(32, 32), max_length=100)
    path = tmp_path / "text.txt"
    path.write_text(text + "\n", encoding="latin-1")
    rows = [[int(v) for v in row.split()] for row in run_cli("decode", str(path)).split("\n")]
    assert picturetext.decode(text, as_array=True).reshape(-1, 3).tolist() == rows


OWN = own_text()
BAD_TEXTS = [
    ("", "empty_text", 0, "text is empty"),
    # A character beyond ASCII is named by the first byte of its UTF-8, as the
    # command line names it in a file.
    (OWN[:5] + "\xe9" + OWN[6:], "bad_character", 5, "character 0xC3 at offset 5 is not a digit"),
    (OWN[:7] + "\u20ac" + OWN[8:], "bad_character", 7, "character 0xE2 at offset 7 is not a digit"),
    (OWN[:300] + "\n\n", "bad_character", 300, "character 0x0A at offset 300"),
    (OWN[:100], "too_short", 100, "ends after 100 characters"),
    (OWN + "xy", "left_over", 310, "2 characters left over after the last pixel, from offset 310"),
]


@pytest.mark.parametrize("text, fault, where, message", BAD_TEXTS)
def test_bad_texts(text, fault, where, message):
    with pytest.raises(picturetext.Error, match=re.escape(message)) as raised:
        picturetext.decode(text)
    assert (raised.value.fault, raised.value.where) == (fault, where)
    assert isinstance(raised.value, ValueError)


@pytest.mark.parametrize("text", [None, ["a"], 310])
def test_texts_of_other_types(text):
    with pytest.raises(TypeError, match="text must be a str"):
        picturetext.decode(text)


SMALL = noise(32, 32)
BAD_ENCODES = [
    (dict(picture=b"photo.png"), TypeError,
     "a path, a PIL.Image.Image or a numpy uint8 array, not bytes"),
    (dict(picture=SMALL.astype(numpy.float32)), TypeError, "uint8, not float32"),
    (dict(picture=SMALL[..., 0]), ValueError, "H x W x 3 (RGB) or H x W x 4 (RGBA), not 32 x 32"),
    (dict(picture=noise(32, 32, 2)), ValueError, "not 32 x 32 x 2"),
    (dict(picture=SMALL[:0]), ValueError, "picture is empty (32 x 0)"),
    (dict(picture=Image.new("RGB", (0, 5))), ValueError, "picture is empty (0 x 5)"),
    (dict(max_length=0), ValueError, "max_length must be above 0"),
    (dict(max_length="140"), TypeError, "max_length must be an integer, not str"),
    (dict(max_length=True), TypeError, "max_length must be an integer, not bool"),
    (dict(max_length=140.0), TypeError, "max_length must be an integer, not float"),
    (dict(max_length=5), picturetext.Error, "no text is shorter than"),
    (dict(min_psnr=-3), ValueError, "min_psnr must be above 0"),
    (dict(min_psnr=float("nan")), ValueError, "min_psnr must be above 0"),
    (dict(min_psnr=60), picturetext.Error, "min_psnr 60 not found; the closest found is "),
    (dict(effort=0), picturetext.Error, "effort: out of range: max_length=None, min_psnr=None, "
     "exact=False, effort=0"),
    (dict(effort=10), picturetext.Error, "effort: out of range"),
    (dict(effort=2 ** 32 + 5), picturetext.Error, "effort: out of range: max_length=None, "
     "min_psnr=None, exact=False, effort=4294967301"),
    (dict(effort=2.5), TypeError, "effort must be an integer, not float"),
    (dict(max_length=140, min_psnr=30), picturetext.Error,
     "min_psnr: one target too many: max_length=140, min_psnr=30, exact=False, effort=None"),
    (dict(min_psnr=30, exact=True), picturetext.Error, "exact: one target too many"),
    (dict(fit="zoom"), ValueError, "fit must be contain, cover or stretch, not 'zoom'"),
    (dict(background="red"), ValueError, "background must be auto, black, white"),
    (dict(background="#12345"), ValueError, "not '#12345'"),
    (dict(background=0xFFFFFF), TypeError, "background must be a str"),
    (dict(picture=noise(32, 32, colours=16), exact=True), picturetext.Error,
     "too many colours: pixel"),
]


@pytest.mark.parametrize("arguments, error, message", BAD_ENCODES)
def test_bad_encodes(arguments, error, message):
    arguments = {"picture": SMALL, **arguments}
    with pytest.raises(error, match=re.escape(message)):
        picturetext.encode(**arguments)


def test_encode_faults_say_what_and_where():
    with pytest.raises(picturetext.Error) as raised:
        picturetext.encode(noise(32, 32, colours=16), exact=True)
    assert raised.value.fault == "too_many_colours"
    assert f"pixel {raised.value.where} (row " in str(raised.value)
    with pytest.raises(picturetext.Error) as raised:
        picturetext.encode(SMALL, max_length=5)
    assert raised.value.fault == "too_short_length"
    assert raised.value.where == picturetext.SHORTEST_LENGTH
    assert str(raised.value) == f"no text is shorter than {raised.value.where} characters"
    assert len(picturetext.encode(SMALL, max_length=picturetext.SHORTEST_LENGTH)) == \
        picturetext.SHORTEST_LENGTH


def test_sdist_builds_outside_the_repository(tmp_path):
    """The sdist carries the library's sources: unpacked where no repository
    is above it, it builds and decodes."""
    package = ROOT / "bindings" / "python"
    subprocess.run([sys.executable, "setup.py", "-q", "sdist", "-d", str(tmp_path)], cwd=package,
                   check=True, capture_output=True)
    (archive,) = tmp_path.glob("picturetext-*.tar.gz")
    with tarfile.open(archive) as tar:
        tar.extractall(tmp_path)
    unpacked = tmp_path / archive.name.removesuffix(".tar.gz")
    site = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-deps",
                    "--no-index", "--quiet", "--target", str(site), str(unpacked)],
                   cwd=tmp_path, check=True, capture_output=True)
    assert (site / "picturetext" / "py.typed").exists()
    shown = subprocess.run([sys.executable, "-c", "import picturetext, sys; "
                            "print(picturetext.decode(sys.argv[1]).getpixel((0, 0)))", OWN],
                           env={"PYTHONPATH": str(site)}, cwd=tmp_path, check=True,
                           capture_output=True, text=True)
    assert shown.stdout.strip() == str(tuple(listing()[0, 0].tolist()))


SAFE_ALPHABET = set(chr(c) for c in range(0x21, 0x7F)) - set("\"&'<>\\")


@pytest.mark.parametrize("transparent", [False, True])
def test_safe_form_reads_as_the_plain_text(transparent):
    safe = picturetext.safe_text(OWN, transparent=transparent)
    assert set(safe) <= SAFE_ALPHABET
    plain = picturetext.decode(OWN, as_array=True)
    read = picturetext.decode(safe, as_array=True)
    assert numpy.array_equal(read[:, :, :3], plain)
    if not transparent:
        assert read.shape == (32, 32, 3)
        return
    # The declaration: black clear, every other pixel opaque.
    black = numpy.all(plain == 0, axis=2)
    assert black.any() and not black.all()
    assert numpy.array_equal(read[:, :, 3], numpy.where(black, 0, 255))
    assert picturetext.decode(safe).mode == "RGBA"


def test_safe_form_faults_and_forms():
    safe = picturetext.safe_text(OWN)
    typo = safe[:3] + ("!" if safe[3] != "!" else "#") + safe[4:]
    with pytest.raises(picturetext.Error, match="the check at offset") as raised:
        picturetext.decode(typo)
    assert (raised.value.fault, raised.value.where) == ("bad_check", len(safe) - 2)
    with pytest.raises(picturetext.Error) as raised:
        picturetext.decode(OWN, form="safe")
    assert raised.value.fault == "not_safe"
    with pytest.raises(picturetext.Error):
        picturetext.decode(safe, form="plain")
    with pytest.raises(ValueError, match="form must be"):
        picturetext.decode(OWN, form="other")
    # Beside a plain text, the declaration is an argument.
    assert picturetext.decode(OWN, transparent=True).mode == "RGBA"
    with pytest.raises(picturetext.Error) as raised:
        picturetext.safe_text(OWN[:100])
    assert raised.value.fault == "too_short"


def test_encode_safe_and_transparent():
    # A black ring, opaque, on a clear green ground.
    y, x = numpy.mgrid[0:32, 0:32]
    ring = ((x - 16) ** 2 + (y - 16) ** 2 > 64) & ((x - 16) ** 2 + (y - 16) ** 2 < 144)
    rgba = numpy.zeros((32, 32, 4), dtype=numpy.uint8)
    rgba[..., 1] = numpy.where(ring, 0, 200)
    rgba[..., 3] = numpy.where(ring, 255, 0)
    text = picturetext.encode(rgba, form="safe", transparent=True)
    assert set(text) <= SAFE_ALPHABET
    read = picturetext.decode(text, as_array=True)
    assert read.shape == (32, 32, 4)
    assert numpy.array_equal(read[..., 3], numpy.where(ring, 255, 0))
    # The ring keeps a colour that is not black; the ground is black.
    assert numpy.all(read[ring][:, :3].sum(axis=1) > 0)
    assert numpy.all(read[~ring][:, :3] == 0)
    short = picturetext.encode(listing(), form="safe", max_length=64)
    assert len(short) <= 64 and set(short) <= SAFE_ALPHABET
    with pytest.raises(ValueError, match="form must be"):
        picturetext.encode(rgba, form="auto")
