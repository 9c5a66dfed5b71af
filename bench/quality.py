#!/usr/bin/env python3
"""Our texts beside WebP, JPEG XL (when cjxl is installed), ThumbHash and
BlurHash at the same length, and the speed of encoding and of fitting a
large photo.

Usage: bench/quality.py PICTURETEXT OUT-DIR [NODE-MODULES-DIR]

Every figure is measured in this run: PSNR and SSIM (scikit-image's, over
the three channels) of every coder, how many pictures each side wins, how
much of each length our texts use, and the length at which ours reaches
ThumbHash's PSNR. Reference pictures are made from Debian's
tango-icon-theme and lomiri-wallpapers-16.04; per-picture figures go to
OUT-DIR/quality.tsv and a contact sheet of a few pictures to
OUT-DIR/contact-sheet.png. Without NODE-MODULES-DIR (thumbhash and blurhash
installed there) the hash comparison is skipped and the output says so.
"""
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy
from skimage.metrics import structural_similarity

side = 32
channelValues = side * side * 3
ppmHeader = b"P6\n32 32\n255\n"
# An exact picture has no finite PSNR; counting it at this keeps means finite.
exactPsnr = 99.0

iconDir = Path("/usr/share/icons/Tango/32x32")
iconBudgets = (32, 40, 64, 100, 160, 230, 310, 450)
# One icon in 3 keeps the bench to a few minutes on 2 cores; 1 takes them all.
iconStep = int(os.environ.get("QUALITY_ICON_STEP", "3"))

# Camera photos from Debian's lomiri-wallpapers-16.04 (gnome-backgrounds has
# only drawings now), 6 to 13 megapixels each.
photoDir = Path("/usr/share/backgrounds")
photos = ("Bridge_by_Sander_Klootwijk", "Dragonfly_by_Bolly", "Wine_by_Jakkub_Mede",
          "aitzgorri_by_Aitzol_Berasategi", "friends_by_Aitzol_Berasategi",
          "picosdeeuropa_by_Aitzol_Berasategi", "sunset_by_Aitzol_Berasategi")
photoBudgets = (32, 40, 64, 100, 160, 230, 310, 450)
# The 24-megapixel JPEG is this one, stretched to 6000 x 4000.
bigPhoto = "picosdeeuropa_by_Aitzol_Berasategi"

speedRuns = int(os.environ.get("QUALITY_SPEED_RUNS", "11"))
workers = 2  # the machine's cores


def run(command, **options):
    """Runs a command that must succeed; its own words end the bench if not."""
    done = subprocess.run(command, capture_output=True, **options)
    if done.returncode != 0:
        error = done.stderr if isinstance(done.stderr, str) else done.stderr.decode(errors="replace")
        sys.exit(f"{' '.join(command)}: exit status {done.returncode}: {error.strip()}")
    return done


def readPnm(path):
    """The RGB bytes of a binary PPM (comments allowed), and its size."""
    data = Path(path).read_bytes()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        if data[at : at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    pixels = data[at + 1 :]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: {len(pixels)} bytes of pixels for {width} x {height}")
    return pixels, width, height


def readReference(vipsOutput, path):
    """Rewrites vips' PPM as a plain 32 x 32 P6, the form every coder reads."""
    rgb, width, height = readPnm(vipsOutput)
    if (width, height) != (side, side):
        raise ValueError(f"{vipsOutput}: {width} x {height}, not 32 x 32")
    path.write_bytes(ppmHeader + rgb)
    return rgb


def squaredError(a, b):
    return sum((x - y) * (x - y) for x, y in zip(a, b, strict=True))


def psnr(reference, picture):
    error = squaredError(reference, picture)
    if error == 0:
        return exactPsnr
    return 10 * math.log10(255 * 255 * channelValues / error)


def ssim(reference, picture):
    """scikit-image's SSIM of two 32 x 32 RGB pictures, channel by channel."""
    shape = (side, side, 3)
    return structural_similarity(numpy.frombuffer(reference, numpy.uint8).reshape(shape),
                                 numpy.frombuffer(picture, numpy.uint8).reshape(shape),
                                 channel_axis=2, data_range=255)


def measured(rgb, decoded, **fields):
    """A coder's result: its PSNR and SSIM against the reference, and what it decoded to."""
    return {"psnr": psnr(rgb, decoded), "ssim": ssim(rgb, decoded), "rgb": decoded, **fields}


def chosenIcons():
    """One in iconStep of the 32 x 32 icon files (symlinks are duplicates),
    and how many there are in all."""
    sources = sorted(p for p in iconDir.rglob("*.png") if not p.is_symlink())
    headers = run(["vipsheader", *map(str, sources)], text=True).stdout.splitlines()
    sized = [s for s, h in zip(sources, headers, strict=True) if ": 32x32 " in h]
    return sized[::iconStep], len(sized)


def prepareIcons(work):
    """The chosen icons flattened over white."""
    chosen, count = chosenIcons()
    pictures = []
    for source in chosen:
        name = str(source.relative_to(iconDir).with_suffix(""))
        flat = work / (name.replace("/", "_") + ".vips.ppm")
        run(["vips", "flatten", str(source), str(flat), "--background", "255"])
        reference = flat.with_name(flat.name.replace(".vips.ppm", ".ppm"))
        pictures.append((name, reference, readReference(flat, reference)))
        flat.unlink()
    return pictures, count


def preparePhotos(work):
    """Each photo shrunk to cover 32 x 32, the centre kept."""
    pictures = []
    for name in photos:
        fitted = work / f"{name}.vips.ppm"
        source = photoDir / f"{name}.jpg"
        run(["vips", "thumbnail", str(source), str(fitted), str(side), "--crop", "centre"])
        reference = work / f"{name}.ppm"
        pictures.append((name, reference, readReference(fitted, reference)))
        fitted.unlink()
    return pictures


statsLine = re.compile(r"length (\d+), PSNR (?:exact(?: dB)?|([0-9.]+) dB), (\d+) colours?")


ourCache = {}  # (reference, budget): what ours() found, as the hashes meet the same lengths


def ours(picturetext, reference, rgb, budget):
    """Our text within `budget`, checked by decoding it: a dict, or None when
    picturetext finds no text that short (its reason is returned instead)."""
    if (reference, budget) not in ourCache:
        ourCache[reference, budget] = encodeOurs(picturetext, reference, rgb, budget)
    return ourCache[reference, budget]


def encodeOurs(picturetext, reference, rgb, budget):
    encoded = subprocess.run(
        [picturetext, "encode", "--max-length", str(budget), "--background", "ffffff",
         "--stats", str(reference)],
        capture_output=True, text=True)
    if encoded.returncode != 0:
        return None, encoded.stderr.strip()
    text = encoded.stdout.removesuffix("\n")
    listing = run([picturetext, "decode"], input=encoded.stdout, text=True).stdout
    values = bytes(int(v) for v in listing.split())
    result = measured(rgb, values, length=len(text),
                      colours=len({values[i : i + 3] for i in range(0, len(values), 3)}),
                      stats=encoded.stderr.strip())
    problems = []
    if len(text) > budget:
        problems.append(f"a text of {len(text)} characters for a budget of {budget}")
    match = statsLine.search(result["stats"])
    if match is None:
        problems.append(f"no stats line in {result['stats']!r}")
    else:
        length, decibels, colours = match.groups()
        claimed = exactPsnr if decibels is None else float(decibels)
        decimals = len(decibels.partition(".")[2]) if decibels else 0
        # The stats round; anything beyond half their last digit disagrees.
        if (int(length) != result["length"] or int(colours) != result["colours"]
                or abs(claimed - result["psnr"]) > 0.5 * 10**-decimals + 1e-9):
            problems.append(f"stats {result['stats']!r} but decoded: length {result['length']},"
                            f" PSNR {result['psnr']:.3f} dB, {result['colours']} colours")
    result["problems"] = problems
    return result, ""


def base85Length(byteCount):
    """Characters of Z85 or RFC 1924 base85 without framing: a partial group
    of k bytes takes k + 1 characters."""
    return -(-byteCount * 5 // 4)


class Peer:
    """A file format beside ours: how to encode a PPM at a quality (lowest
    to 100) or losslessly, and how to decode its file to a PPM."""

    def __init__(self, coder, label, suffix, lowest, encode, lossless, decode):
        self.coder, self.label, self.suffix, self.lowest = coder, label, suffix, lowest
        self.encode, self.lossless, self.decode = encode, lossless, decode


webp = Peer("webp", "WebP", "webp", 0,
            lambda q, source, out: ["cwebp", "-quiet", "-m", "6", "-q", str(q), source, "-o", out],
            lambda source, out: ["cwebp", "-quiet", "-z", "9", source, "-o", out],
            lambda source, out: ["dwebp", "-quiet", source, "-ppm", "-o", out])
# cjxl's effort 9 is its slowest and smallest. Its --quality maps onto a
# distance, which it refuses above 25: below quality 5.
jpegxl = Peer("jpegxl", "JPEG XL", "jxl", 5,
              lambda q, source, out: ["cjxl", "--quiet", "-e", "9", "-q", str(q), source, out],
              lambda source, out: ["cjxl", "--quiet", "-e", "9", "-d", "0", source, out],
              lambda source, out: ["djxl", "--quiet", source, out])
# JPEG XL is optional: Debian's libjxl-tools, when installed.
peers = (webp,) + ((jpegxl,) if shutil.which("cjxl") and shutil.which("djxl") else ())


class PeerSearch:
    """A peer's files for one picture, each setting encoded once."""

    def __init__(self, peer, reference, rgb, work):
        self.peer, self.reference, self.rgb, self.work = peer, reference, rgb, work
        self.sizes, self.decoded = {}, {}
        # The quality that fitted the last budget; within() is asked in rising order.
        self.lowest = peer.lowest

    def path(self, setting):
        return self.work / f"{self.reference.stem}.{setting}.{self.peer.suffix}"

    def size(self, setting):
        if setting not in self.sizes:
            source, out = str(self.reference), str(self.path(setting))
            run(self.peer.lossless(source, out) if setting == "lossless"
                else self.peer.encode(setting, source, out))
            self.sizes[setting] = self.path(setting).stat().st_size
        return self.sizes[setting]

    def result(self, setting):
        if setting not in self.decoded:
            decoded = self.path(setting).with_suffix(".ppm")
            run(self.peer.decode(str(self.path(setting)), str(decoded)))
            self.decoded[setting] = measured(self.rgb, readPnm(decoded)[0])
            decoded.unlink()
        return self.decoded[setting]

    def within(self, budget):
        """The best of: the highest quality whose file fits, and lossless if it
        fits; None if neither. The bisection takes the size to grow with the
        quality, which it does but for drops of a few bytes here and there."""
        fits = lambda setting: base85Length(self.size(setting)) <= budget
        candidates = []
        if fits(self.lowest):
            low, high = self.lowest, 101  # low fits; high does not (101 stands for none)
            if fits(100):
                low = 100
            else:
                high = 100
            while high - low > 1:
                middle = (low + high) // 2
                low, high = (middle, high) if fits(middle) else (low, middle)
            candidates.append(low)
            self.lowest = low
        if fits("lossless"):
            candidates.append("lossless")
        if not candidates:
            return None
        best = max(candidates, key=lambda setting: self.result(setting)["psnr"])
        return {**self.result(best), "setting": best, "bytes": self.size(best),
                "length": base85Length(self.size(best))}


def measurePicture(picturetext, work, group, budgets, picture):
    name, reference, rgb = picture
    searches = [PeerSearch(peer, reference, rgb, work) for peer in peers]
    rows = []
    for budget in budgets:
        ourResult, reason = ours(picturetext, reference, rgb, budget)
        rows.append({"group": group, "picture": name, "budget": budget, "coder": "ours",
                     "result": ourResult, "reason": reason})
        for search in searches:
            rows.append({"group": group, "picture": name, "budget": budget,
                         "coder": search.peer.coder, "result": search.within(budget),
                         "reason": ""})
    for search in searches:
        for setting in search.sizes:
            search.path(setting).unlink()
    return rows


def crossover(picturetext, reference, decibels):
    """The length of our shortest text that reaches `decibels` (None if
    none), and the wall seconds the search for it took."""
    started = time.perf_counter()
    encoded = subprocess.run([picturetext, "encode", "--min-psnr", f"{decibels:.6f}",
                              "--background", "ffffff", str(reference)],
                             capture_output=True, text=True)
    seconds = time.perf_counter() - started
    return (len(encoded.stdout.removesuffix("\n")) if encoded.returncode == 0 else None), seconds


def measureHashes(picturetext, modules, group, pictures):
    """Each hash beside our text of the same length, picture by picture, and
    the length at which ours reaches ThumbHash."""
    lines = run(["node", str(Path(__file__).with_name("quality_hashes.mjs")), str(modules),
                 *(str(reference) for _, reference, _ in pictures)], text=True).stdout
    hashes = [json.loads(line) for line in lines.splitlines()]
    rows = []
    for (name, reference, rgb), found in zip(pictures, hashes, strict=True):
        for coder in ("thumbhash", "blurhash"):
            text = found[coder]
            decoded = bytes.fromhex(found[coder + "Rgb"])
            hashResult = measured(rgb, decoded, length=len(text))
            rows.append({"group": group, "picture": name, "budget": len(text), "coder": coder,
                         "result": hashResult, "reason": ""})
            ourResult, reason = ours(picturetext, reference, rgb, len(text))
            rows.append({"group": group, "picture": name, "budget": len(text),
                         "coder": "ours-as-" + coder, "result": ourResult, "reason": reason})
            if coder == "thumbhash":
                length, seconds = crossover(picturetext, reference, hashResult["psnr"])
                rows.append({"group": group, "picture": name, "budget": 0,
                             "coder": "ours-reaching-thumbhash",
                             "result": {"length": length} if length else None,
                             "seconds": seconds, "reason": ""})
    return rows


def wallTimes(commands, runs):
    """Median wall seconds of each command, run in turn so drift hits all alike."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for command, kept in zip(commands, times):
            start = time.perf_counter()
            run(command)
            kept.append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def measureSpeed(picturetext, work, icon):
    encode, = wallTimes([[picturetext, "encode", "--max-length", "310", str(icon)]], speedRuns)
    big = work / "big.jpg"
    width, height = map(int, run(["vipsheader", str(photoDir / f"{bigPhoto}.jpg")],
                                 text=True).stdout.split()[1].split("x"))
    run(["vips", "resize", str(photoDir / f"{bigPhoto}.jpg"), f"{big}[Q=90]",
         str(6000 / width), "--vscale", str(4000 / height)])
    size = run(["vipsheader", str(big)], text=True).stdout.split()[1]
    fit, thumbnail = wallTimes([[picturetext, "png", "--scale", "1", "-o", "/dev/null", str(big)],
                            ["vipsthumbnail", "-s", str(side), str(big), "-o",
                                 str(work / "thumbnail.png")]], speedRuns)
    big.unlink()
    return encode, size, fit, thumbnail


def decibels(results):
    """The mean PSNR of some results, as the tables show it."""
    values = [r["psnr"] for r in results]
    return f"{statistics.fmean(values):.2f}" if values else "-"


def similarity(results):
    """The mean SSIM of some results, as the tables show it."""
    values = [r["ssim"] for r in results]
    return f"{statistics.fmean(values):.3f}" if values else "-"


def wins(ourResults, theirResults):
    """Pictures where ours has the higher PSNR, and where theirs has, over
    the pictures both fit; "a/b"."""
    both = [p for p in theirResults if p in ourResults]
    ourWins = sum(ourResults[p]["psnr"] > theirResults[p]["psnr"] for p in both)
    theirWins = sum(ourResults[p]["psnr"] < theirResults[p]["psnr"] for p in both)
    return f"{ourWins}/{theirWins}"


def resultsBy(rows, group, coder, budget):
    return {r["picture"]: r["result"] for r in rows
            if (r["group"], r["coder"], r["budget"]) == (group, coder, budget)}


def printTable(rows, group, budgets, count):
    """Ours at each budget: how many pictures fit, their mean PSNR and SSIM,
    the mean length used and the texts left short."""
    print(f"{'chars':>5}  {'ours fit':>9} {'ours dB':>7} {'SSIM':>5} {'used':>5} {'short':>5}")
    for budget in budgets:
        ourFit = {p: r for p, r in resultsBy(rows, group, "ours", budget).items() if r is not None}
        used = statistics.fmean(r["length"] for r in ourFit.values()) if ourFit else 0
        # Texts more than 2 characters short of the budget, exact pictures aside.
        short = sum(r["length"] < budget - 2 and r["psnr"] < exactPsnr for r in ourFit.values())
        print(f"{budget:>5}  {len(ourFit):>4}/{count:<4} {decibels(ourFit.values()):>7}"
              f" {similarity(ourFit.values()):>5} {used:>5.1f} {short:>5}")


def printPeerTable(rows, group, budgets, count, peer):
    """A peer at each budget beside ours over the same pictures."""
    fitLabel, dbLabel, onLabel = f"{peer.label} fit", f"{peer.label} dB", f"ours dB on {peer.label}"
    print(f"{'chars':>5}  {fitLabel:>12} {dbLabel:>10} {'SSIM':>5}  {onLabel:>18}"
          f" {'wins':>7}  settings")
    for budget in budgets:
        ourResults = resultsBy(rows, group, "ours", budget)
        ourFit = {p: r for p, r in ourResults.items() if r is not None}
        theirFit = {p: r for p, r in resultsBy(rows, group, peer.coder, budget).items()
                    if r is not None}
        qualities = sorted(r["setting"] for r in theirFit.values() if r["setting"] != "lossless")
        lossless = sum(r["setting"] == "lossless" for r in theirFit.values())
        shown = [f"-q {qualities[0]}" + (f"..{qualities[-1]}" if qualities[-1] != qualities[0] else "")
                 ] if qualities else []
        shown += [f"lossless {lossless}x"] if lossless else []
        print(f"{budget:>5}  {len(theirFit):>7}/{count:<4} {decibels(theirFit.values()):>10}"
              f" {similarity(theirFit.values()):>5}"
              f"  {decibels(ourFit[p] for p in theirFit if p in ourFit):>18}"
              f" {wins(ourFit, theirFit):>7}  {', '.join(shown)}")


def writePng(path, width, height, rgb):
    """An 8-bit RGB PNG, each row unfiltered."""
    def chunk(kind, data):
        return (len(data).to_bytes(4, "big") + kind + data
                + zlib.crc32(kind + data).to_bytes(4, "big"))
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride : (y + 1) * stride] for y in range(height))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes((8, 2, 0, 0, 0))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


sheetColumns = (("reference", None), ("thumbhash", None), ("ours", 32), ("ours", 100),
                ("ours", 310), ("webp", 310))
sheetScale = 4  # each pixel a 4 x 4 block
sheetGap = 8    # white between pictures


def writeContactSheet(path, rows, chosen):
    """A row per chosen picture, a column per entry of sheetColumns; grey
    where a coder has nothing at that length."""
    cell = side * sheetScale + sheetGap
    width, height = len(sheetColumns) * cell + sheetGap, len(chosen) * cell + sheetGap
    sheet = bytearray(b"\xff" * (width * height * 3))
    for row, (group, name, rgb) in enumerate(chosen):
        for column, (coder, budget) in enumerate(sheetColumns):
            if coder == "reference":
                picture = rgb
            else:
                found = [r["result"] for r in rows if (r["group"], r["picture"], r["coder"])
                         == (group, name, coder) and budget in (None, r["budget"])]
                picture = found[0]["rgb"] if found and found[0] else b"\x80" * len(rgb)
            for y in range(side * sheetScale):
                at = ((sheetGap + row * cell + y) * width + sheetGap + column * cell) * 3
                line = picture[(y // sheetScale) * side * 3 : (y // sheetScale + 1) * side * 3]
                sheet[at : at + side * sheetScale * 3] = bytes(
                    line[(x // sheetScale) * 3 + c] for x in range(side * sheetScale)
                    for c in range(3))
    writePng(path, width, height, bytes(sheet))


def printHashes(rows, group):
    print(f"{group.capitalize()}: the hashes beside our text of the same length")
    print(f"{'':<20} {'chars':>5} {'dB':>6} {'SSIM':>5}  {'ours fit':>9} {'ours dB':>7}"
          f" {'SSIM':>5} {'wins':>7}")
    for coder, label in (("thumbhash", "ThumbHash (base64)"), ("blurhash", "BlurHash 4 x 3")):
        hashes = {r["picture"]: r["result"] for r in rows if (r["group"], r["coder"]) == (group, coder)}
        ourResults = {r["picture"]: r["result"] for r in rows
                      if (r["group"], r["coder"]) == (group, "ours-as-" + coder)}
        lengths = sorted({h["length"] for h in hashes.values()})
        lengthText = str(lengths[0]) if len(lengths) == 1 else f"{lengths[0]}-{lengths[-1]}"
        fit = {p: r for p, r in ourResults.items() if r is not None}
        print(f"{label:<20} {lengthText:>5} {decibels(hashes.values()):>6}"
              f" {similarity(hashes.values()):>5}  {len(fit):>4}/{len(ourResults):<4}"
              f" {decibels(fit.values()):>7} {similarity(fit.values()):>5}"
              f" {wins(fit, hashes):>7}")
    searches = [r for r in rows if (r["group"], r["coder"]) == (group, "ours-reaching-thumbhash")]
    reached = [r["result"]["length"] for r in searches if r["result"]]
    median = f"{statistics.median(reached):g}" if reached else "-"
    print(f"Ours reaches ThumbHash's PSNR at a median of {median} characters"
          f" ({len(reached)} of {len(searches)} pictures reach it; --min-psnr, picture by picture,"
          f" {statistics.median(r['seconds'] for r in searches):.2f} s median wall time each,"
          f" {workers} at a time)")


def writeTsv(path, rows):
    with open(path, "w") as out:
        out.write("group\tpicture\tcoder\tbudget\tlength\tpeer_bytes\tpeer_setting\tpsnr\tssim"
                  "\tnote\n")
        for r in rows:
            result = r["result"] or {}
            psnrText = f"{result['psnr']:.3f}" if "psnr" in result else ""
            ssimText = f"{result['ssim']:.4f}" if "ssim" in result else ""
            note = r["reason"] or result.get("stats", "")
            out.write(f"{r['group']}\t{r['picture']}\t{r['coder']}\t{r['budget']}\t"
                      f"{result.get('length', '')}\t{result.get('bytes', '')}\t"
                      f"{result.get('setting', '')}\t{psnrText}\t{ssimText}\t{note}\n")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip())
    picturetext = str(Path(sys.argv[1]).resolve())
    out = Path(sys.argv[2]).resolve()
    modules = Path(sys.argv[3]).resolve() if len(sys.argv) == 4 else None
    work = out / "quality"
    work.mkdir(parents=True, exist_ok=True)

    started = time.monotonic()
    icons, iconCount = prepareIcons(work)
    photoPictures = preparePhotos(work)
    jobs = [("icons", iconBudgets, p) for p in icons] + \
           [("photos", photoBudgets, p) for p in photoPictures]
    with ThreadPoolExecutor(workers) as pool:
        rows = [row for rows in pool.map(lambda job: measurePicture(picturetext, work, *job), jobs)
                for row in rows]
        if modules is not None:
            chunks = [("icons", icons[i::workers]) for i in range(workers)] + \
                     [("photos", photoPictures[i::workers]) for i in range(workers)]
            rows += [row for rows in pool.map(
                lambda chunk: measureHashes(picturetext, modules, *chunk), chunks)
                for row in rows]
    measured = time.monotonic() - started
    encodeTime, bigSize, fitTime, vipsTime = measureSpeed(picturetext, work, icons[0][1])
    writeTsv(out / "quality.tsv", rows)
    chosen = [("icons", name, rgb) for name, _, rgb in icons[:: max(1, len(icons) // 4)][:4]] + \
             [("photos", name, rgb) for name, _, rgb in photoPictures[:3]]
    writeContactSheet(out / "contact-sheet.png", rows, chosen)

    print(f"PSNR in dB over the 3 x 1024 channel values; an exact picture counts as {exactPsnr:g} dB.")
    print("SSIM: scikit-image's structural_similarity, channel_axis=2, data_range=255.")
    print("A peer's file counts at its length in base85 (ceil(bytes * 5 / 4) characters):")
    print("WebP is cwebp -m 6 at the highest -q that fits, or -z 9 (lossless) when it fits")
    print("and is better; JPEG XL likewise cjxl -e 9 at the highest -q, or -d 0."
          + ("" if jpegxl in peers else " JPEG XL: skipped (no cjxl; Debian's libjxl-tools)"))
    print("'ours dB on X' is our mean over the same pictures X fits; 'wins' counts the")
    print("pictures where ours / theirs has the higher PSNR; 'used' is our mean text")
    print("length and 'short' the texts more than 2 characters short of the budget, exact")
    print("ones aside.")
    groups = (("icons", iconBudgets, len(icons),
               f"Icons: Tango 32x32, flattened over white, {len(icons)} of {iconCount}"
               + (f" (one in {iconStep}, in path order)" if iconStep > 1 else "")),
              ("photos", photoBudgets, len(photoPictures),
               f"Photos: {len(photoPictures)} camera photos (lomiri-wallpapers-16.04), shrunk to"
               " cover 32 x 32, the centre kept"))
    for group, budgets, count, title in groups:
        print()
        print(title)
        printTable(rows, group, budgets, count)
        for peer in peers:
            print()
            print(f"{group.capitalize()}: {peer.label} beside ours")
            printPeerTable(rows, group, budgets, count, peer)
    print()
    if modules is None:
        print("ThumbHash, BlurHash: skipped (npm could not install thumbhash and blurhash)")
    else:
        printHashes(rows, "icons")
        print()
        printHashes(rows, "photos")
    print()
    print(f"Speed (median wall time of {speedRuns} runs)")
    print(f"  encode --max-length 310, one icon:        {encodeTime:8.3f} s  (target <= 0.5 s)")
    print(f"  fit a {bigSize} JPEG (png --scale 1):  {fitTime:8.3f} s")
    print(f"  vipsthumbnail -s 32, the same JPEG:       {vipsTime:8.3f} s")
    print(f"  ratio:                                    {fitTime / vipsTime:8.2f}    (target <= 1.5)")
    print()
    # Named from the folder the bench ran in, so that the page it writes
    # names no machine's own paths.
    shown = Path(os.path.relpath(out))
    print(f"Quality figures took {measured:.0f} s; per picture: {shown / 'quality.tsv'};"
          f" contact sheet: {shown / 'contact-sheet.png'}")

    for reason in sorted({r["reason"] for r in rows if r["reason"]}):
        print(f"picturetext refused a budget: {reason}")
    problems = sorted({f"{r['picture']} at {r['budget']}: {problem}" for r in rows
                       if r["result"] for problem in r["result"].get("problems", [])})
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        sys.exit("picturetext's texts break their budget or disagree with its stats")


if __name__ == "__main__":
    main()
