// The JavaScript decoder against the command line's: the same pictures from
// the same texts, the same messages for texts that are not pictures, and a
// PNG that holds the decoded pixels.
// PICTURETEXT names the command line (by default build/picturetext).
import assert from "node:assert/strict";
import { execFile, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { inflateSync } from "node:zlib";
import { decode, rgbaToDataURL, toDataURL } from "../decode.js";
import { ownText } from "./own_text.mjs";

const project = fileURLToPath(new URL("../../../", import.meta.url));
const cli = process.env.PICTURETEXT ?? join(project, "build/picturetext");
const run = promisify(execFile);
const work = mkdtempSync(join(tmpdir(), "picturetext-js-"));
after(() => rmSync(work, { recursive: true, force: true }));

// The program's listing: one line a pixel, its three channels.
function listing({ rgba }) {
    let lines = "";
    for (let i = 0; i < rgba.length; i += 4) {
        lines += `${rgba[i]} ${rgba[i + 1]} ${rgba[i + 2]}\n`;
    }
    return lines;
}

// `picturetext decode` of a text given on standard input (as UTF-8).
function cliDecode(text) {
    const input = Buffer.from(text, "utf8");
    const result = spawnSync(cli, ["decode"], { input, encoding: "latin1" });
    assert.equal(result.error, undefined, `cannot run ${cli}: build it with make build`);
    return result;
}

test("the program's own text decodes to the program's listing", () => {
    const text = ownText();
    const expected = readFileSync(join(project, "tests/data/picture.listing"), "latin1");
    const picture = decode(text);
    assert.equal(picture.width, 32);
    assert.equal(picture.height, 32);
    assert.equal(picture.rgba.length, 32 * 32 * 4);
    assert.ok(picture.rgba.every((value, i) => i % 4 !== 3 || value === 255), "opaque");
    assert.equal(listing(picture), expected);
    // A file's one newline at the end is not part of the text.
    assert.equal(listing(decode(text + "\n")), expected);
});

// A fixed sequence of lengths, so that a failure comes back on the next run.
function lengths(seed, count, low, high) {
    const out = [];
    for (let i = 0; i < count; i++) {
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        out.push(low + (seed >>> 8) % (high - low + 1));
    }
    return out;
}

// Real pictures: Tango's icons where they are installed, and some of the
// project's own fixtures in any case (the fuzzer's seeds also hold pictures
// made to be refused).
function pictures() {
    const fixtures = ["embedded-p3.ppm", "embedded-p6.ppm", "embedded.png", "half-clear.webp",
        "wide.gif", "wide.jpg", "tiny-rgba.png", "tiny.tif"]
        .map((name) => join(project, "fuzz/corpus/image", name))
        .concat(join(project, "tests/data/picture.listing"));
    const tango = "/usr/share/icons/Tango/32x32";
    if (!existsSync(tango)) {
        return fixtures;
    }
    const icons = readdirSync(tango, { recursive: true })
        .filter((name) => name.endsWith(".png"))
        .sort()
        .map((name) => join(tango, name));
    return fixtures.concat(icons.filter((_, i) => i % 3 === 0));
}

// Runs `count` jobs at most two at a time (the CLI is single-threaded).
async function inPairs(count, job) {
    const results = new Array(count);
    let next = 0;
    const worker = async () => {
        while (next < count) {
            const i = next++;
            results[i] = await job(i);
        }
    };
    await Promise.all([worker(), worker()]);
    return results;
}

test("texts the command line encodes decode to the pixels it decodes", async () => {
    const files = pictures();
    const cases = lengths(2026, 200, 20, 640).map((length, i) => ({
        file: files[i % files.length],
        length,
    }));
    await inPairs(cases.length, async (i) => {
        const { file, length } = cases[i];
        const { stdout: line } = await run(cli,
            ["encode", "--max-length", String(length), "--effort", "1", file],
            { encoding: "latin1" });
        const textFile = join(work, `${i}.txt`);
        writeFileSync(textFile, line, "latin1");
        const { stdout: expected } = await run(cli, ["decode", textFile], { encoding: "latin1" });
        assert.equal(listing(decode(line)), expected, `${file} at --max-length ${length}: ${JSON.stringify(line)}`);
    });
});

describe("a text that is not a picture fails as the command line's does", () => {
    const own = ownText();
    // Every decision on digit 0 is 0, so every pixel rejects every slot and
    // escapes with colour 0 until pixel 93 would need a 97th slot; 150
    // characters run out long before that.
    const escapes = " ".repeat(5000);
    const cases = [
        { name: "nothing", text: "", fault: "empty_text" },
        { name: "a newline alone", text: "\n", fault: "empty_text" },
        { name: "two newlines", text: "\n\n", fault: "bad_character" },
        { name: "a tab inside", text: own.slice(0, 5) + "\t" + own.slice(6), fault: "bad_character" },
        { name: "a NUL", text: own.slice(0, 40) + "\0", fault: "bad_character" },
        { name: "a Latin-1 letter", text: own.slice(0, 7) + "é" + own.slice(8), fault: "bad_character" },
        { name: "a three-byte character", text: "ab€", fault: "bad_character" },
        { name: "a character beyond the BMP", text: own.slice(0, 9) + "😀", fault: "bad_character" },
        { name: "a lone surrogate", text: own.slice(0, 3) + "\ud800" + own.slice(4), fault: "bad_character" },
        { name: "a bad character in a text too short", text: "ab\x01", fault: "bad_character" },
        { name: "one character", text: "a", fault: "too_short" },
        { name: "the own text less its last character", text: own.slice(0, -1), fault: "too_short" },
        { name: "spaces that run out before pixel 93", text: escapes.slice(0, 150), fault: "too_short" },
        { name: "one character more", text: own + "x", fault: "left_over" },
        { name: "spaces after the text", text: own + "    ", fault: "left_over" },
        { name: "a 97th slot, with characters to spare", text: escapes, fault: "too_many_slots" },
        { name: "a literal with a wide character", text: `"${own.slice(0, 9)}😀"`, fault: "bad_character" },
    ];
    for (const { name, text, fault } of cases) {
        test(name, () => {
            const native = cliDecode(text);
            assert.equal(native.status, 1);
            assert.equal(native.stdout, "");
            const message = native.stderr.match(/^picturetext: (.*)\n$/)[1];
            assert.throws(() => decode(text), (error) => {
                assert.equal(error.message, message);
                assert.equal(error.fault, fault);
                // Where the fault is: the offset, length or pixel the message names.
                assert.match(error.message, fault === "empty_text" ? /^text is empty$/
                    : new RegExp(`(offset|after|pixel) ${error.where}\\b`));
                return true;
            });
            assert.throws(() => toDataURL(text), { message });
        });
    }
});

// The PNG's pixels, read back with zlib (which checks the Adler-32).
function readPng(url) {
    const prefix = "data:image/png;base64,";
    assert.ok(url.startsWith(prefix));
    const png = Buffer.from(url.slice(prefix.length), "base64");
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    const chunks = {};
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        chunks[png.toString("latin1", at + 4, at + 8)] = png.subarray(at + 8, at + 8 + length);
        at += 12 + length;
    }
    assert.deepEqual(Object.keys(chunks), ["IHDR", "IDAT", "IEND"]);
    const header = chunks.IHDR;
    assert.deepEqual([header.readUInt32BE(0), header.readUInt32BE(4), ...header.subarray(8)],
        [32, 32, 8, 2, 0, 0, 0]);
    const rows = inflateSync(chunks.IDAT);
    assert.equal(rows.length, 32 * (1 + 32 * 3));
    const rgba = new Uint8Array(32 * 32 * 4);
    for (let y = 0; y < 32; y++) {
        const row = rows.subarray(y * 97, (y + 1) * 97);
        assert.equal(row[0], 0, "filter type");
        for (let x = 0; x < 32; x++) {
            rgba.set([...row.subarray(1 + 3 * x, 4 + 3 * x), 255], 4 * (32 * y + x));
        }
    }
    return rgba;
}

// libvips, behind `picturetext encode`, reads it too, checking the CRCs;
// an exact text of what it reads gives the same pixels back.
test("toDataURL's PNG holds the decoded pixels", async () => {
    const texts = [ownText()];
    for (const file of pictures().slice(0, 4)) {
        texts.push((await run(cli, ["encode", "--effort", "1", file], { encoding: "latin1" })).stdout);
    }
    for (const [i, text] of texts.entries()) {
        const url = toDataURL(text);
        const rgba = decode(text).rgba;
        assert.deepEqual(readPng(url), new Uint8Array(rgba));
        assert.equal(rgbaToDataURL(rgba), url);
        const file = join(work, `${i}.png`);
        writeFileSync(file, Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
        const { stdout: exact } = await run(cli, ["encode", "--exact", file], { encoding: "latin1" });
        assert.deepEqual(decode(exact).rgba, rgba);
    }
});

test("the package's version is the project's", () => {
    const cmake = readFileSync(join(project, "CMakeLists.txt"), "latin1");
    const manifest = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "latin1"));
    assert.equal(manifest.version, cmake.match(/project\(picture VERSION (\S+)/)[1]);
});
