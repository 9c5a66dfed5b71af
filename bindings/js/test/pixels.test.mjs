// Raw pixels from sharp (the npm package over libvips) give the text the
// command line gives for the same picture file, whatever the channels (grey
// and alpha, which sharp does not hand over, in a buffer of its shape), and
// pixels the encoder cannot take are refused by name.
// PICTURETEXT names the command line (by default build/picturetext).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import sharp from "sharp";
import { encodePixels } from "../pixels.js";

const project = fileURLToPath(new URL("../../../", import.meta.url));
const cli = process.env.PICTURETEXT ?? join(project, "build/picturetext");
const folder = mkdtempSync(join(tmpdir(), "picturetext-pixels-"));
after(() => rmSync(folder, { recursive: true, force: true }));

// 40 x 24 pixels, not square so that the fit pads, with a clear corner.
const width = 40;
const height = 24;
const source = new Uint8Array(width * height * 4);
for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
        const alpha = x < 10 && y < 8 ? 0 : x < 20 ? 128 : 255;
        source.set([x * 6, y * 10, (x * y) % 256, alpha], 4 * (y * width + x));
    }
}
const raw = { raw: { width, height, channels: 4 } };

const files = {
    "R G B A": [4, sharp(source, raw)],
    "R G B": [3, sharp(source, raw).removeAlpha()],
    grey: [1, sharp(source, raw).removeAlpha().toColourspace("b-w")],
    "grey and alpha": [2, sharp(source, raw).toColourspace("b-w")],
};

// sharp's raw pixels of a file with so many channels. sharp hands grey over
// as R G B unless asked to keep it grey, and then drops alpha: grey and
// alpha are taken from its R G B A, in the shape sharp gives the others.
async function sharpRaw(file, channels) {
    if (channels === 1) {
        return sharp(file).toColourspace("b-w").raw().toBuffer({ resolveWithObject: true });
    }
    const { data, info } = await sharp(file).raw().toBuffer({ resolveWithObject: true });
    if (channels !== 2) {
        return { data, info };
    }
    assert.equal(info.channels, 4);
    const pixels = info.width * info.height;
    const grey = new Uint8Array(2 * pixels);
    for (let i = 0; i < pixels; i++) {
        assert.ok(data[4 * i] === data[4 * i + 1] && data[4 * i] === data[4 * i + 2]);
        grey.set([data[4 * i], data[4 * i + 3]], 2 * i);
    }
    return { data: Buffer.from(grey), info: { ...info, channels: 2, size: grey.length } };
}

function cliText(file, args) {
    const result = spawnSync(cli, ["encode", "--json", ...args, file], { encoding: "utf8" });
    assert.equal(result.error, undefined, `cannot run ${cli}: build it with make build`);
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(result.stdout).text;
}

const targets = [
    [["--max-length", "60"], { maxLength: 60 }],
    [["--max-length", "120", "--fit", "cover", "--background", "#336699"],
        { maxLength: 120, fit: "cover", background: "#336699" }],
];

for (const [about, [channels, picture]] of Object.entries(files)) {
    test(`sharp's ${about} pixels give the command line's text for the same PNG`, async () => {
        const file = join(folder, `${about}.png`);
        await picture.png().toFile(file);
        const decoded = await sharpRaw(file, channels);
        assert.equal(decoded.info.channels, channels);
        for (const [args, options] of targets) {
            const expected = cliText(file, args);
            assert.equal(await encodePixels(decoded, options), expected, args.join(" "));
            const { data, info } = decoded;
            assert.equal(await encodePixels({ data: new Uint8Array(data), width: info.width,
                height: info.height, channels: info.channels }, options), expected);
        }
    });
}

test("pixels the encoder cannot take are refused by name", async () => {
    const data = new Uint8Array(6 * 4 * 3);
    const info = { width: 6, height: 4, channels: 3 };
    const refusals = [
        [{ data: [...data], info }, TypeError, /data must be/],
        [{ data, info: { ...info, channels: 5 } }, RangeError, /channels must be .* not 5/],
        [{ data, info: { ...info, channels: 0 } }, RangeError, /channels must be .* not 0/],
        [{ data, info: { ...info, width: 7 } }, RangeError, /data holds 72 bytes, not 7 x 4 x 3/],
        [{ data, info: { ...info, height: 0 } }, RangeError, /height must be/],
        [{ data, info: { ...info, depth: "ushort" } }, RangeError, /depth must be uchar/],
        [{ data, info: { ...info, premultiplied: true } }, RangeError, /premultiplied/],
        [undefined, TypeError, /data must be/],
    ];
    for (const [input, name, message] of refusals) {
        await assert.rejects(encodePixels(input), { name: name.name, message });
    }
});
