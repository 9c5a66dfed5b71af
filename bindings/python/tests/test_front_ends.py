"""The table every front end reads alike (tests/data/front_ends.json)."""
import json
from pathlib import Path

import numpy
import pytest
from PIL import Image

import picturetext

DATA = Path(__file__).resolve().parents[3] / "tests" / "data"
TABLE = json.loads((DATA / "front_ends.json").read_text(encoding="utf-8"))


@pytest.mark.parametrize("case", TABLE["texts"], ids=lambda case: case["name"])
def test_texts(case):
    if "text" in case:
        expected = picturetext.decode(case["text"], as_array=True)
        assert numpy.array_equal(picturetext.decode(case["input"], as_array=True), expected)
        return
    with pytest.raises(picturetext.Error) as raised:
        picturetext.decode(case["input"])
    assert (raised.value.fault, raised.value.where, str(raised.value)) == \
        (case["fault"], case["where"], case["message"])


@pytest.mark.parametrize("case", TABLE["backgrounds"], ids=lambda case: repr(case["spelling"]))
def test_backgrounds(case):
    picture = Image.open(DATA / TABLE["picture"])
    if "colour" in case:
        decoded = picturetext.decode(picturetext.encode(picture, background=case["spelling"]),
                                     as_array=True)
        # The opaque half as it is, the clear half the background.
        assert decoded[0, 0].tolist() == [0, 0, 128]
        assert bytes(decoded[31, 31]).hex() == case["colour"]
        return
    with pytest.raises(picturetext.Error) as raised:
        picturetext.encode(picture, background=case["spelling"])
    assert raised.value.fault == case["fault"]
