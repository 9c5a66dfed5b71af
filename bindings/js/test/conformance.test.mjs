// The conformance vectors every decoder passes (conformance/decode.jsonl):
// the picture's SHA-256 and spelt-out pixels, whether black is clear and the
// plain text of a safe one, or the fault, where and words.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { decode } from "../decode.js";

const vectors = readFileSync(new URL("../../../conformance/decode.jsonl", import.meta.url), "utf8")
    .split("\n").filter((line) => line).map((line) => JSON.parse(line));

const rgbOf = (rgba) => rgba.filter((_, i) => i % 4 !== 3);

for (const { name, input, form, rgb_sha256: sha256, pixels, transparent, plain, ...fault } of vectors) {
    test(name, () => {
        const options = form === undefined ? {} : { form };
        if (sha256 === undefined) {
            assert.throws(() => decode(input, options), (error) => {
                assert.deepEqual({ fault: error.fault, where: error.where, message: error.message },
                    fault);
                return true;
            });
            return;
        }
        const decoded = decode(input, options);
        const rgb = rgbOf(decoded.rgba);
        assert.equal(createHash("sha256").update(rgb).digest("hex"), sha256);
        for (const [index, ...channels] of pixels) {
            assert.deepEqual([...rgb.subarray(3 * index, 3 * index + 3)], channels, `pixel ${index}`);
        }
        if (transparent !== undefined) {
            assert.equal(decoded.transparent, transparent);
        }
        if (plain !== undefined) {
            assert.deepEqual(rgbOf(decode(plain, { form: "plain" }).rgba), rgb);
        }
    });
}
