"""The Python package's cost: its compiled library's size, and the CPU time
of encoding Tango's icons and a photo and of decoding a text.
Usage: PYTHONPATH=build/python python3 bench/python_binding.py (after make python)
"""
import glob
import os
import time

import numpy
from PIL import Image

import picturetext

ICONS = sorted(glob.glob("/usr/share/icons/Tango/32x32/apps/*.png"))[:8]
PHOTO = "/usr/share/backgrounds/Bridge_by_Sander_Klootwijk.jpg"


def cpu_ms(action, repeats=3):
    """The least CPU time of a few runs: the machine may be shared."""
    best = float("inf")
    for _ in range(repeats):
        start = time.process_time()
        action()
        best = min(best, time.process_time() - start)
    return best * 1000


library = glob.glob(os.path.join(os.path.dirname(picturetext.__file__), "_picturetext*"))[0]
print(f"compiled library: {os.path.getsize(library)} bytes")
icons = [Image.open(path).convert("RGBA") for path in ICONS]
for max_length in (60, 140, 310):
    total = sum(cpu_ms(lambda: picturetext.encode(icon, max_length=max_length)) for icon in icons)
    print(f"encode a 32 x 32 icon within {max_length} characters: {total / len(icons):.0f} ms CPU "
          f"(mean of {len(icons)} Tango icons, effort 5)")
photo = Image.open(PHOTO)
photo.load()
array = numpy.asarray(photo.convert("RGB"))
print(f"encode a {photo.width} x {photo.height} photo within 140: "
      f"{cpu_ms(lambda: picturetext.encode(array, max_length=140)):.0f} ms CPU as an array, "
      f"{cpu_ms(lambda: picturetext.encode(photo, max_length=140)):.0f} ms as a Pillow image")
text = picturetext.encode(icons[0], max_length=140)
runs = 2000
print(f"decode a {len(text)}-character text: "
      f"{cpu_ms(lambda: [picturetext.decode(text) for _ in range(runs)]) / runs * 1000:.1f} us "
      f"to an image, "
      f"{cpu_ms(lambda: [picturetext.decode(text, as_array=True) for _ in range(runs)]) / runs * 1000:.1f}"
      f" us to an array")
