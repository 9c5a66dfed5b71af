// The table every front end reads alike (tests/data/front_ends.json): the
// plain decoder's own reading of a text, and the WebAssembly encoder's
// spelling of a background, give the library's answers.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { inflateSync } from "node:zlib";
import { decode } from "../decode.js";
import { encode } from "../encode.js";

const data = new URL("../../../tests/data/", import.meta.url);
const table = JSON.parse(readFileSync(new URL("front_ends.json", data), "utf8"));

// The table's picture: a 32 x 32 RGBA PNG of unfiltered rows.
function picture() {
    const png = readFileSync(new URL(table.picture, data));
    const start = png.indexOf("IDAT") + 4;
    const rows = inflateSync(png.subarray(start, start + png.readUInt32BE(start - 8)));
    const rgba = new Uint8Array(32 * 32 * 4);
    for (let y = 0; y < 32; y++) {
        assert.equal(rows[y * 129], 0, "filter type");
        rgba.set(rows.subarray(y * 129 + 1, (y + 1) * 129), y * 128);
    }
    return rgba;
}

describe("texts", () => {
    for (const { name, input, text, ...fault } of table.texts) {
        test(name, () => {
            if (text !== undefined) {
                assert.deepEqual(decode(input).rgba, decode(text).rgba);
                return;
            }
            assert.throws(() => decode(input), (error) => {
                assert.deepEqual({ fault: error.fault, where: error.where, message: error.message },
                    fault);
                return true;
            });
        });
    }
});

describe("backgrounds", () => {
    const rgba = picture();
    const hex = (pixels, i) => [...pixels.subarray(4 * i, 4 * i + 3)]
        .map((value) => value.toString(16).padStart(2, "0")).join("");
    for (const { spelling, colour, fault } of table.backgrounds) {
        test(JSON.stringify(spelling), async () => {
            const encoded = encode(rgba, 32, 32, { background: spelling });
            if (colour !== undefined) {
                const decoded = decode(await encoded).rgba;
                // The opaque half as it is, the clear half the background.
                assert.deepEqual([hex(decoded, 0), hex(decoded, 1023)], ["000080", colour]);
                return;
            }
            await assert.rejects(encoded, (error) => {
                assert.equal(error.fault, fault);
                return true;
            });
        });
    }
});
