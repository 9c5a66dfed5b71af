"""A path gives the text `picturetext encode` gives for the same file: read
by the same readers, turned upright, taken to sRGB, decoded whole."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import picturetext

ROOT = Path(__file__).resolve().parents[3]
CLI = Path(os.environ.get("PICTURETEXT_CLI", ROOT / "build" / "picturetext"))


def cli(*arguments):
    """picturetext's standard output, or its standard error when it fails."""
    if not CLI.exists():
        pytest.skip(f"no {CLI}: build it with make build, or name it in PICTURETEXT_CLI")
    done = subprocess.run([str(CLI), *arguments], capture_output=True, text=True)
    return (done.stdout if done.returncode == 0 else done.stderr).rstrip("\n")


@pytest.fixture(scope="module")
def pictures(tmp_path_factory):
    """Oriented JPEGs, a Display P3 PNG, CMYK JPEGs, a large JPEG and WebP,
    as tests/cli/same_file_pictures.sh writes them; an SVG, a listing and a
    text beside them."""
    folder = tmp_path_factory.mktemp("same-file")
    subprocess.run(["bash", str(ROOT / "tests" / "cli" / "same_file_pictures.sh"), str(folder)],
                   check=True, capture_output=True)
    (folder / "drawing.svg").write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100">'
        '<rect width="300" height="100" fill="#2060c0"/><circle cx="60" cy="50" r="40" '
        'fill="#f0c020"/></svg>')
    (folder / "picture.listing").write_bytes((ROOT / "tests" / "data" / "picture.listing")
                                             .read_bytes())
    (folder / "text.txt").write_text(cli("encode", "--max-length", "60", str(folder / "upright.png"))
                                     + "\n", encoding="latin-1")
    return folder


NAMES = ["upright.png", "display-p3.png", "cmyk.jpg", "cmyk-orientation-6.jpg", "large.jpg",
         "large.webp",
         *(f"orientation-{n}.jpg" for n in range(1, 9)), "drawing.svg", "picture.listing",
         "text.txt"]


@pytest.mark.parametrize("name", NAMES)
def test_a_path_gives_the_command_lines_text(pictures, name):
    path = pictures / name
    assert picturetext.encode(str(path)) == cli("encode", str(path))


@pytest.mark.parametrize("options", [
    dict(max_length=100),
    dict(fit="cover", background="white", max_length=100),
    dict(fit="stretch", min_psnr=20),
])
def test_options_as_the_command_line_takes_them(pictures, options):
    path = pictures / "orientation-6.jpg"
    arguments = [f"--{key.replace('_', '-')}={value}" for key, value in options.items()]
    assert picturetext.encode(path, **options) == cli("encode", *arguments, str(path))


def test_the_made_pictures_cover_every_name(pictures):
    # The table above names every picture the script makes.
    made = (pictures / "pictures.txt").read_text().split()
    assert set(made) <= set(NAMES)


def test_a_file_no_reader_reads_is_refused_in_the_readers_words(tmp_path):
    path = tmp_path / "not-a-picture.png"
    path.write_bytes(b"no picture here\n")
    said = cli("encode", str(path))
    with pytest.raises(picturetext.Error) as raised:
        picturetext.encode(path)
    assert (raised.value.fault, str(raised.value)) == \
        ("bad_picture", f"{path}: {said.split(': ', 2)[2]}")
    with pytest.raises(FileNotFoundError):
        picturetext.encode(tmp_path / "missing.png")


def test_an_unreached_psnr_says_the_closest_found(pictures):
    path = pictures / "upright.png"
    said = cli("encode", "--min-psnr", "60", str(path))
    psnr, length = re.search(r"the closest found is ([0-9.]+) dB at ([0-9]+) characters",
                             said).groups()
    with pytest.raises(picturetext.Error) as raised:
        picturetext.encode(path, min_psnr=60)
    error = raised.value
    assert error.fault == "not_reached"
    assert (f"{error.closest_psnr:.2f}", error.closest_length) == (psnr, int(length))
    assert str(error) == f"min_psnr 60 not found; the closest found is {psnr} dB at " \
        f"{length} characters"
