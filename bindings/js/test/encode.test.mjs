// The WebAssembly encoder against the command line's: the same text for the
// same 32 x 32 pixels and options, the library's messages for the faults,
// and the fit and background of other sizes.
// PICTURETEXT names the command line (by default build/picturetext).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { decode } from "../decode.js";
import { encode } from "../encode.js";
import { ownText } from "./own_text.mjs";

const project = fileURLToPath(new URL("../../../", import.meta.url));
const cli = process.env.PICTURETEXT ?? join(project, "build/picturetext");

// 32 x 32 opaque pixels from a colour of each position.
function picture(colourAt, width = 32, height = 32) {
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        rgba.set([...colourAt(i % width, Math.floor(i / width), i), 255], 4 * i);
    }
    return rgba;
}

// A fixed pseudo-random sequence, so that every run sees the same noise.
function noise(levels) {
    let state = 12345;
    const next = () => {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        return Math.floor(((state >>> 8) / 2 ** 24) * levels) * Math.floor(255 / (levels - 1));
    };
    return picture(() => [next(), next(), next()]);
}

const pictures = {
    noise: noise(256),
    "few colours": noise(4),
    smooth: picture((x, y) => [x * 8, y * 8, (x + y) * 4]),
    "the program's": decode(ownText()).rgba,
};

// `picturetext encode` of the pixels as a listing on standard input (so
// that its faults name no file), with its exit status.
function cliEncode(rgba, args) {
    let lines = "";
    for (let i = 0; i < rgba.length; i += 4) {
        lines += `${rgba[i]} ${rgba[i + 1]} ${rgba[i + 2]}\n`;
    }
    const result = spawnSync(cli, ["encode", ...args], { input: lines, encoding: "latin1" });
    assert.equal(result.error, undefined, `cannot run ${cli}: build it with make build`);
    return result;
}

const targets = [
    [["--max-length", "140"], { maxLength: 140 }],
    [["--max-length", "62", "--effort", "2"], { maxLength: 62, effort: 2 }],
    [["--min-psnr", "24"], { minPsnr: 24 }],
    [[], {}],
];

for (const [name, rgba] of Object.entries(pictures)) {
    test(`the command line's texts for ${name} pixels`, async () => {
        for (const [args, options] of targets) {
            const expected = cliEncode(rgba, args);
            assert.equal(expected.status, 0, expected.stderr);
            assert.equal(await encode(rgba, 32, 32, options), expected.stdout.replace(/\n$/, ""),
                args.join(" "));
        }
    });
}

test("an exact text gives back the picture", async () => {
    for (const rgba of [pictures["few colours"], pictures["the program's"]]) {
        const text = await encode(rgba, 32, 32, { exact: true });
        assert.deepEqual(decode(text).rgba, new Uint8ClampedArray(rgba));
        // Any limit beyond the text's length finds it too.
        assert.equal(await encode(rgba, 32, 32, { maxLength: 2 ** 32 + 100 }), text);
    }
});

test("faults in the library's words, with where they arose", async () => {
    const many = pictures.noise;
    const cases = [
        [{ exact: true }, "too_many_colours", ["--exact"]],
        [{ maxLength: 5 }, "too_short_length", null],
        [{ minPsnr: 60 }, "not_reached", null],
    ];
    for (const [options, fault, args] of cases) {
        const error = await encode(many, 32, 32, options).then(() => null, (e) => e);
        assert.equal(error?.fault, fault, JSON.stringify(options));
        if (args) {
            // The command line words this fault as the library does.
            const expected = cliEncode(many, args);
            assert.equal(expected.status, 1);
            assert.equal(`picturetext: ${error.message}\n`, expected.stderr);
        }
    }
    const short = await encode(many, 32, 32, { maxLength: 5 }).catch((e) => e);
    assert.match(short.message, new RegExp(`^no text is shorter than ${short.where} characters$`));
    const unreached = await encode(many, 32, 32, { minPsnr: 60 }).catch((e) => e);
    assert.equal(unreached.message, "no text found that reaches the target");
});

test("other sizes are fitted, and transparency and padding take the background", async () => {
    // Red, green and blue thirds, 96 x 32.
    const thirds = picture((x) => [0, 1, 2].map((c) => (Math.floor(x / 32) === c ? 255 : 0)), 96);
    const fitted = async (options) => decode(await encode(thirds, 96, 32, options)).rgba;
    const at = (rgba, x, y) => [...rgba.subarray(4 * (32 * y + x), 4 * (32 * y + x) + 3)];
    const cover = await fitted({ fit: "cover" });
    assert.deepEqual([at(cover, 0, 0), at(cover, 31, 31)], [[0, 255, 0], [0, 255, 0]]);
    const stretch = await fitted({ fit: "stretch" });
    assert.deepEqual([at(stretch, 0, 5), at(stretch, 31, 5)], [[255, 0, 0], [0, 0, 255]]);
    const contain = await fitted({ background: "#0000ff" });
    assert.deepEqual([at(contain, 5, 0), at(contain, 0, 16)], [[0, 0, 255], [255, 0, 0]]);

    const clear = new Uint8Array(10 * 7 * 4);
    for (const spelling of ["white", "#ffffff", "FFFFFF", "#fFf"]) {
        const rgba = decode(await encode(clear, 10, 7, { background: spelling })).rgba;
        assert.ok(rgba.every((value) => value === 255), spelling);
    }
});

test("bad arguments are named", async () => {
    const rgba = pictures.smooth;
    const cases = [
        [[[1, 2, 3], 1, 1], TypeError, /rgba must be a Uint8Array/],
        [[rgba, 0, 32], RangeError, /width must be a whole number of pixels above 0, not 0/],
        [[rgba, 32, 1.5], RangeError, /height must be/],
        [[rgba, 32, 31], RangeError, /rgba holds 4096 bytes, not 32 x 31 x 4/],
        [[rgba, 32, 32, { max_length: 9 }], TypeError, /unknown option max_length/],
        [[rgba, 32, 32, { maxLength: 2.5 }], TypeError, /maxLength must be an integer/],
        [[rgba, 32, 32, { maxLength: 0 }], RangeError, /maxLength must be above 0/],
        [[rgba, 32, 32, { minPsnr: NaN }], RangeError, /minPsnr must be above 0/],
        [[rgba, 32, 32, { minPsnr: "30" }], TypeError, /minPsnr must be a number/],
        [[rgba, 32, 32, { exact: 1 }], TypeError, /exact must be true or false/],
        [[rgba, 32, 32, { effort: 0 }], RangeError, /^effort: out of range: .*, effort 0$/],
        [[rgba, 32, 32, { effort: 10 }], RangeError, /^effort: out of range/],
        [[rgba, 32, 32, { effort: 2 ** 32 + 5 }], RangeError, /effort: out of range: .*, effort 4294967301$/],
        [[rgba, 32, 32, { maxLength: 99, minPsnr: 30 }], RangeError,
            /^minPsnr: one target too many: maxLength 99, minPsnr 30, exact false, effort default$/],
        [[rgba, 32, 32, { minPsnr: 30, exact: true }], RangeError, /^exact: one target too many/],
        [[rgba, 32, 32, { fit: "zoom" }], RangeError, /fit must be contain, cover or stretch/],
        [[rgba, 32, 32, { background: "red" }], RangeError, /not 'red'/],
        [[rgba, 32, 32, { background: 0xffffff }], TypeError, /background must be a string/],
    ];
    for (const [args, Kind, message] of cases) {
        await assert.rejects(encode(...args), (error) => {
            assert.equal(error.constructor, Kind, String(error));
            assert.match(error.message, message);
            return true;
        });
    }
});
