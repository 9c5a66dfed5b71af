#!/usr/bin/env python3
"""Writes decode.jsonl, the conformance vectors, from what `picturetext`
makes of each input: the texts its encoder writes at every length class, the
program's own, hand-made edge texts and every fault, each decoded by
`picturetext decode`. Usage: generate.py PICTURETEXT [OUT] (`make vectors`);
generate.py --check PICTURETEXT [VECTORS] decodes every vector's input
again and fails on any answer that differs (a test of the build).

Every line is one JSON object: `name`, `input` (what a reader is given) and
either `rgb_sha256` (of the 3,072 R G B bytes, row-major) with `pixels`
([index, r, g, b] for a few pixels), or `fault`, `where` and `message` (the
command line's words, less its `picturetext: ` prefix).
"""
import ast
import hashlib
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PIXELS_SPELT = [0, 1, 31, 32, 33, 527, 992, 1023]
# The C library's fault names for the messages `picturetext decode` writes;
# the number in each, if any, is `where`.
FAULTS = [
    ("empty_text", re.compile(r"^text is empty$")),
    ("bad_character", re.compile(r"^text: character 0x[0-9A-F]{2} at offset (\d+) is not")),
    ("too_short", re.compile(r"^text: ends after (\d+) characters")),
    ("left_over", re.compile(r"^text: \d+ characters? left over after the last pixel, from offset (\d+)$")),
    ("too_many_slots", re.compile(r"^text: pixel (\d+) needs a colour slot")),
    ("bad_check", re.compile(r"^safe text: the check at offset (\d+) does not match")),
    ("not_safe", re.compile(r"^safe text: (?:character 0x[0-9A-F]{2} at offset (\d+) is not in|"
                            r"no safe text has (\d+) characters)")),
    ("too_large", re.compile(r"^safe text: spells a number beyond every text of (\d+) characters")),
]


def run(cli, *arguments, given=b""):
    return subprocess.run([cli, *arguments], input=given, capture_output=True)


def declares_clear(cli, given, told):
    """Whether `picturetext png` writes the text's black as clear: an RGBA
    PNG (colour type 6 at byte 25) rather than RGB."""
    result = run(cli, "png", "--scale", "1", *told, given=given)
    assert result.returncode == 0, result.stderr
    return result.stdout[25] == 6


def decoded(cli, name, given, form=None):
    """One vector: what `picturetext decode` makes of `given`, told `form`."""
    told = ["--form", form] if form else []
    raw = given.encode("utf-8", "surrogatepass")
    result = run(cli, "decode", *told, given=raw)
    row = {"name": name, "input": given}
    if form:
        row["form"] = form
    if result.returncode == 0:
        rgb = bytes(int(v) for v in result.stdout.split())
        assert len(rgb) == 3072, name
        row["rgb_sha256"] = hashlib.sha256(rgb).hexdigest()
        row["pixels"] = [[i, *rgb[3 * i:3 * i + 3]] for i in PIXELS_SPELT]
        row["transparent"] = declares_clear(cli, raw, told)
        return row
    message = result.stderr.decode().strip().removeprefix("picturetext: ")
    for fault, pattern in FAULTS:
        match = pattern.match(message)
        if match:
            where = [int(number) for number in match.groups() if number is not None]
            row.update(fault=fault, where=where[0] if where else 0, message=message)
            return row
    raise SystemExit(f"{name}: unexpected {message!r}")


def is_fault(cli, text, fault, form):
    return decoded(cli, "", text, form).get("fault") == fault


def decodable_run(cli, character, form):
    """The one length at which `character` repeated is a text: shorter ones
    run out, longer ones have some left over (None when none is)."""
    low, high = 1, 1
    while is_fault(cli, character * high, "too_short", form):
        low, high = high, 2 * high
    while low < high:
        middle = (low + high) // 2
        if is_fault(cli, character * middle, "too_short", form):
            low = middle + 1
        else:
            high = middle
    text = character * low
    return text if "rgb_sha256" in decoded(cli, "", text, form) else None


def hard_picture(folder):
    """93 colours and black scattered by a fixed generator: every slot in
    use and an escape for each colour, the longest kind of text."""
    state, colours = 12345, [(0, 0, 0)]
    for _ in range(93):
        state = (state * 1103515245 + 12345) % 2**31
        colours.append((state >> 7 & 255, state >> 15 & 255, (state >> 3 & 255) | 1))
    rgb = bytearray()
    for _ in range(1024):
        state = (state * 1103515245 + 12345) % 2**31
        rgb += bytes(colours[(state >> 16) % len(colours)])
    return ppm(folder, "hard", bytes(rgb))


def ppm(folder, name, rgb):
    path = Path(folder) / f"{name}.ppm"
    path.write_bytes(b"P6 32 32 255\n" + rgb)
    return str(path)


def program_literals():
    header = (ROOT / "picture/picture_text.h").read_text()
    return header.split("pictureText[] =\n", 1)[1].split(";\n", 1)[0] + "\n"


def encoded(cli, picture, *options):
    result = run(cli, "encode", "--quiet", *options, picture)
    assert result.returncode == 0, result.stderr
    return result.stdout.decode().removesuffix("\n")


SAFE_ALPHABET = "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~"


def data_length(n):
    """The safe form's data digits for a plain text of n characters."""
    m = 1
    while 88 ** m < 2 * 96 ** n:
        m += 1
    return m


def safe_of(plain, clear=False, number=None):
    """The safe form of a plain text by docs/format.md, to make inputs the
    encoder would never write (a text cut short, a declaration, a number too
    large); what they decode to is still the command line's answer."""
    n = len(plain)
    if number is None:
        number = sum((ord(c) - 32) * 96 ** (n - 1 - i) for i, c in enumerate(plain))
    value = 2 * number + clear
    m = data_length(n)
    digits = [value // 88 ** (m - 1 - i) % 88 for i in range(m)]
    check = (7741 - sum((i % 7739 + 2) * d for i, d in enumerate(digits)) % 7741) % 7741
    return "".join(SAFE_ALPHABET[d] for d in digits + [check % 88, check // 88])


def safe_vectors(cli, pictures, icon, program):
    """Both forms of the same pictures, the form told, and the safe form's
    faults."""
    with tempfile.TemporaryDirectory() as folder:
        for what, picture in pictures.items():
            for length in (32, 64, 160, 310):
                plain = encoded(cli, picture, "--max-length", str(length))
                held = Path(folder) / "plain.txt"
                held.write_text(plain)
                safe = encoded(cli, str(held), "--exact", "--form", "safe")
                row = decoded(cli, f"{what} in at most {length} characters, its safe form", safe)
                yield dict(row, plain=plain)
        clear = encoded(cli, str(ROOT / "tests/data/half_clear.png"), "--form", "safe", "--transparent",
                        "--max-length", "40")
        yield decoded(cli, "half clear, declared so in the safe form", clear)
    safe_program = safe_of(program)
    yield dict(decoded(cli, "the program's own text, its safe form from the design", safe_program),
               plain=program)
    clear = safe_of(program, clear=True)
    yield dict(decoded(cli, "the program's own text declaring black clear, from the design", clear),
               plain=program)
    yield decoded(cli, "a safe text with LF", safe_program + "\n")
    yield decoded(cli, "a safe text as a C literal", '"' + safe_program + '"\n')
    yield decoded(cli, "a safe text told safe", safe_program, "safe")
    four = icon[:4]
    yield decoded(cli, "four characters that look safe, told plain", four, "plain")
    yield decoded(cli, "a plain text told safe", icon, "safe")
    lengths = {data_length(n) + 2 for n in range(1, 100)}
    unsafe = next(length for length in range(4, 100) if length not in lengths)
    yield decoded(cli, f"safe characters at no safe length ({unsafe}), told safe", "!" * unsafe, "safe")
    changed = safe_program[:100] + SAFE_ALPHABET[(SAFE_ALPHABET.index(safe_program[100]) + 1) % 88] \
        + safe_program[101:]
    yield decoded(cli, "a safe text with one character changed", changed)
    swapped = safe_program[:10] + safe_program[11] + safe_program[10] + safe_program[12:]
    yield decoded(cli, "a safe text with two neighbours swapped", swapped)
    yield decoded(cli, "a safe text whose check is worth 7741", safe_program[:-2] + SAFE_ALPHABET[85] + "~")
    yield decoded(cli, "a safe text beyond every plain text of its length, from the design",
                  safe_of(" ", number=96))
    yield decoded(cli, "the safe form of a text cut short, from the design", safe_of(icon[:-1]))
    yield decoded(cli, "the safe form of a text with one over, from the design", safe_of(icon + "x"))


def vectors(cli, folder):
    literals = program_literals()
    program = literals_text(literals)
    yield decoded(cli, "the program's own text", program)
    yield decoded(cli, "the program's own text as its C++ literals", literals)
    pictures = {
        "an icon": ppm(folder, "icon", (ROOT / "tests/data/tango-internet-web-browser.rgb").read_bytes()),
        "a photograph": ppm(folder, "photo", (ROOT / "tests/data/aitzgorri.rgb").read_bytes()),
    }
    for what, picture in pictures.items():
        for length in (32, 48, 64, 100, 160, 310, 500, 700):
            text = encoded(cli, picture, "--max-length", str(length))
            yield decoded(cli, f"{what} in at most {length} characters", text)
    hard = encoded(cli, hard_picture(folder), "--exact")
    yield decoded(cli, f"93 colours besides black, exactly: {len(hard)} characters", hard)
    icon = encoded(cli, pictures["an icon"], "--max-length", "64")
    yield decoded(cli, "with LF", icon + "\n")
    yield decoded(cli, "with CRLF", icon + "\r\n")
    cxx = encoded(cli, pictures["an icon"], "--max-length", "100", "--cxx")
    yield decoded(cli, "C++ literals as encode --cxx writes them", cxx)
    yield decoded(cli, "literals with octal escapes and simple ones",
                  '"' + "".join(f"\\{ord(c):o}" for c in icon[:8]) + icon[8:].replace("\\", "\\\\")
                  .replace('"', '\\"').replace("?", "\\?") + '"\n')
    # Told plain where picturetext can be told: a run of safe characters may
    # have a safe length, and is then read as the safe form unless told.
    form = "plain"
    for character, what in (("\x7f", "DEL"), ("~", "~"), ('"', "quote"), ("\\", "backslash"), ("!", "!")):
        text = decodable_run(cli, character, form)
        if text is not None:
            yield decoded(cli, f"{what} repeated, {len(text)} characters", text, form)
            if all(c in SAFE_ALPHABET for c in text):
                yield decoded(cli, f"{what} repeated, {len(text)} characters, its form not told", text)
    # Faults, each where it arises.
    yield decoded(cli, "nothing", "")
    yield decoded(cli, "a LF alone", "\n")
    yield decoded(cli, "two LFs", icon + "\n\n")
    yield decoded(cli, "a CR alone", icon + "\r")
    yield decoded(cli, "a tab inside", icon[:5] + "\t" + icon[6:])
    yield decoded(cli, "a NUL", icon[:20] + "\0")
    yield decoded(cli, "a character beyond ASCII", icon + "\u00e9")
    yield decoded(cli, "a character beyond the BMP", icon + "\U0001F600")
    yield decoded(cli, "one character short", icon[:-1])
    yield decoded(cli, "the program's text one character short", program[:-1])
    yield decoded(cli, "the first four characters alone", icon[:4])
    yield decoded(cli, "one character over", icon + "x")
    yield decoded(cli, "spaces over, with CRLF", icon + "  \r\n")
    yield decoded(cli, "the hard picture's text with one over", hard + "!")
    yield decoded(cli, "spaces: every pixel escapes until a 97th slot", " " * 1200)
    yield decoded(cli, "literals not closed", cxx[:-2] + "\n")
    yield decoded(cli, "literals with a hex escape", '"\\x7f' + icon[1:].replace("\\", "\\\\").replace('"', '\\"') + '"')
    yield from safe_vectors(cli, pictures, icon, program)


def literals_text(literals):
    """The text C literals hold: Python reads them alike but for the escape
    of a question mark, which it keeps whole."""
    return ast.literal_eval("(" + literals.replace("\\?", "?") + ")")


def check(cli, vectors):
    failures = 0
    for line in vectors.read_text().splitlines():
        row = json.loads(line)
        got = decoded(cli, row["name"], row["input"], row.get("form"))
        expected = {key: value for key, value in row.items() if key != "plain"}
        if "plain" in row:
            spelt = decoded(cli, row["name"], row["plain"], "plain")
            same = {key: value for key, value in spelt.items() if key not in ("transparent", "input", "form")}
            if same != {key: value for key, value in got.items() if key not in ("transparent", "input", "form")}:
                got["rgb_sha256"] = "not the plain text's"
        if got != expected:
            failures += 1
            print(f"FAIL: {row['name']}: {json.dumps(got)[:300]}")
    return failures


def main():
    checking = sys.argv[1] == "--check"
    arguments = sys.argv[2:] if checking else sys.argv[1:]
    cli = arguments[0]
    out = Path(arguments[1] if len(arguments) > 1 else Path(__file__).parent / "decode.jsonl")
    if checking:
        sys.exit(1 if check(cli, out) else 0)
    with tempfile.TemporaryDirectory() as folder:
        rows = list(vectors(cli, folder))
    program = rows[0]
    listing = (ROOT / "tests/data/picture.listing").read_bytes().split()
    assert program["rgb_sha256"] == hashlib.sha256(bytes(int(v) for v in listing)).hexdigest()
    out.write_text("".join(json.dumps(row) + "\n" for row in rows))


if __name__ == "__main__":
    main()
