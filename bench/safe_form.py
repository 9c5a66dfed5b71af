#!/usr/bin/env python3
"""The safe form against the plain: its length overhead on the bench's own
texts, and the typos each form catches, counted through the library
(picturetext_safe_text, picturetext_read) of BUILD-DIR.

Lengths are characters, not time: exact whatever the machine's load.

Usage: bench/safe_form.py BUILD-DIR WORK-DIR
"""
import ctypes
import random
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import quality  # noqa: E402  the bench's own choice of pictures

budgets = (32, 64, 100, 310)
alphabet = "".join(chr(c) for c in range(0x21, 0x7F) if chr(c) not in "\"&'<>\\")
outside = " \"&'<>\\\x7f"
digits = "".join(chr(c) for c in range(0x20, 0x80))
twoCharacterSamples = 400  # random pairs of changes per text


def library(build):
    lib = ctypes.CDLL(str(Path(build) / "library" / "libpicturetext.so"))
    size_p = ctypes.POINTER(ctypes.c_size_t)
    lib.picturetext_safe_text.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                          ctypes.c_char_p, ctypes.c_size_t, size_p, size_p]
    lib.picturetext_read.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                     ctypes.c_char_p, ctypes.c_size_t, size_p,
                                     ctypes.POINTER(ctypes.c_int), size_p]
    return lib


def safeOf(lib, text):
    out = ctypes.create_string_buffer(2 * len(text) + 8)
    length = ctypes.c_size_t()
    assert lib.picturetext_safe_text(text, len(text), 0, out, len(out), ctypes.byref(length),
                                     None) == 0
    return out.raw[:length.value]


def reads(lib, text):
    """Whether the text reads as some picture, whichever form."""
    out = ctypes.create_string_buffer(len(text) + 1)
    return lib.picturetext_read(text, len(text), 0, out, len(out), None, None, None) == 0


def changed(text, i, c):
    return text[:i] + c.encode("latin-1") + text[i + 1:]


def typoShares(lib, texts, rng):
    """Of each kind of typo, the share that still reads as a picture."""
    counts = {}

    def count(kind, silent):
        seen, passed = counts.get(kind, (0, 0))
        counts[kind] = (seen + 1, passed + silent)

    for plain in texts:
        safe = safeOf(lib, plain)
        for i in range(len(safe)):
            for c in alphabet:
                if c != chr(safe[i]):
                    count("safe, 1 character to another safe one", reads(lib, changed(safe, i, c)))
            for c in outside:
                count("safe, 1 character to one outside its alphabet",
                      reads(lib, changed(safe, i, c)))
        for _ in range(twoCharacterSamples):
            i, j = rng.sample(range(len(safe)), 2)
            typo = changed(changed(safe, i, rng.choice(alphabet.replace(chr(safe[i]), ""))), j,
                           rng.choice(alphabet.replace(chr(safe[j]), "")))
            count("safe, 2 characters to other safe ones", reads(lib, typo))
        for i in range(len(plain) - 1):
            if safe[i] != safe[i + 1]:
                count("safe, 2 neighbours swapped",
                      reads(lib, safe[:i] + safe[i + 1:i + 2] + safe[i:i + 1] + safe[i + 2:]))
        for i in range(len(plain)):
            c = rng.choice(digits.replace(chr(plain[i]), ""))
            count("plain, 1 character to another digit", reads(lib, changed(plain, i, c)))
    return counts


def main():
    build, work = Path(sys.argv[1]), Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    lib = library(build)
    icons, _ = quality.prepareIcons(work)
    pictures = icons + quality.preparePhotos(work)
    rng = random.Random(1)
    print(f"{len(pictures)} pictures (the quality bench's icons and photos); safe length - "
          "plain length, characters")
    print(f"{'budget':>8} {'texts':>6} {'plain mean':>11} {'safe mean':>10} {'overhead median':>16}"
          f" {'mean':>6} {'%':>6}")
    sampled = []
    for budget in budgets:
        texts = []
        for _, reference, _ in pictures:
            done = subprocess.run([str(build / "picturetext"), "encode", "--max-length",
                                   str(budget), str(reference)], capture_output=True)
            if done.returncode == 0:
                texts.append(done.stdout.rstrip(b"\n"))
        overhead = [len(safeOf(lib, t)) - len(t) for t in texts]
        plainMean = statistics.mean(map(len, texts))
        print(f"{budget:>8} {len(texts):>6} {plainMean:>11.1f} "
              f"{plainMean + statistics.mean(overhead):>10.1f} {statistics.median(overhead):>16}"
              f" {statistics.mean(overhead):>6.2f} {100 * statistics.mean(overhead) / plainMean:>6.2f}")
        sampled += texts[:3]
    print()
    print(f"Typos that still read as a picture ({len(sampled)} texts, 3 at each budget; "
          "every 1-character change exhaustively, 2-character changes sampled):")
    for kind, (seen, passed) in typoShares(lib, sampled, rng).items():
        print(f"  {kind}: {passed} of {seen} read ({100 * passed / seen:.2f} %), "
              f"{100 * (seen - passed) / seen:.2f} % caught")


if __name__ == "__main__":
    main()
