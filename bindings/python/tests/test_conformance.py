"""The conformance vectors every decoder passes (conformance/decode.jsonl)."""
import hashlib
import json
from pathlib import Path

import numpy
import pytest

import picturetext

VECTORS = Path(__file__).resolve().parents[3] / "conformance" / "decode.jsonl"
ROWS = [json.loads(line) for line in VECTORS.read_text(encoding="utf-8").splitlines()]


@pytest.mark.parametrize("row", ROWS, ids=lambda row: row["name"])
def test_vector(row):
    form = row.get("form", "auto")
    if "fault" in row:
        with pytest.raises(picturetext.Error) as raised:
            picturetext.decode(row["input"], form=form)
        assert (raised.value.fault, raised.value.where, str(raised.value)) == \
            (row["fault"], row["where"], row["message"])
        return
    # RGBA when the text declares black clear.
    decoded = picturetext.decode(row["input"], form=form, as_array=True)
    assert (decoded.shape[2] == 4) == row["transparent"]
    rgb = numpy.ascontiguousarray(decoded[:, :, :3])
    assert hashlib.sha256(rgb.tobytes()).hexdigest() == row["rgb_sha256"]
    for index, *channels in row["pixels"]:
        assert rgb[index // 32, index % 32].tolist() == channels
    if "plain" in row:
        assert numpy.array_equal(picturetext.decode(row["plain"], form="plain", as_array=True), rgb)
