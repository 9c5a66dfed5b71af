"""The conformance vectors every decoder passes (conformance/decode.jsonl)."""
import hashlib
import json
from pathlib import Path

import pytest

import picturetext

VECTORS = Path(__file__).resolve().parents[3] / "conformance" / "decode.jsonl"
ROWS = [json.loads(line) for line in VECTORS.read_text(encoding="utf-8").splitlines()]


@pytest.mark.parametrize("row", ROWS, ids=lambda row: row["name"])
def test_vector(row):
    if "fault" in row:
        with pytest.raises(picturetext.Error) as raised:
            picturetext.decode(row["input"])
        assert (raised.value.fault, raised.value.where, str(raised.value)) == \
            (row["fault"], row["where"], row["message"])
        return
    rgb = picturetext.decode(row["input"], as_array=True)
    assert hashlib.sha256(rgb.tobytes()).hexdigest() == row["rgb_sha256"]
    for index, *channels in row["pixels"]:
        assert rgb[index // 32, index % 32].tolist() == channels
