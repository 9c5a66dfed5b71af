// The safe form in JavaScript against the command line's: the texts it
// writes, the pictures and declarations it reads, and the faults it finds.
// PICTURETEXT names the command line (by default build/picturetext).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { decode, safeOf, toDataURL } from "../decode.js";
import { alphabet, plainLength, safeLength } from "../safe.js";
import { ownText } from "./own_text.mjs";

const project = fileURLToPath(new URL("../../../", import.meta.url));
const cli = process.env.PICTURETEXT ?? join(project, "build/picturetext");
const work = mkdtempSync(join(tmpdir(), "picturetext-safe-"));
after(() => rmSync(work, { recursive: true, force: true }));

test("the alphabet is printable ASCII but the six that need escaping", () => {
    const expected = [];
    for (let c = 0x21; c < 0x7f; c++) {
        if (!"\"&'<>\\".includes(String.fromCharCode(c))) {
            expected.push(String.fromCharCode(c));
        }
    }
    assert.equal(alphabet, expected.join(""));
});

test("the lengths go both ways, and some safe lengths stand for none", () => {
    let skipped = 0;
    for (let n = 1; n <= 20000; n++) {
        assert.equal(plainLength(safeLength(n)), n);
        if (safeLength(n + 1) - safeLength(n) === 2) {
            assert.equal(plainLength(safeLength(n) + 1), null);
            skipped++;
        }
    }
    assert.ok(skipped > 0);
});

test("the texts the command line writes, and their pictures", () => {
    const encoded = execFileSync(cli, ["encode", "--form", "safe", "--max-length", "80", "-"],
        { input: execFileSync(cli, ["decode", "-"], { input: ownText() }) }).toString().trim();
    // The longest plain text whose safe form fits 80.
    let budget = 80;
    while (safeLength(budget) > 80) {
        budget--;
    }
    const plain = execFileSync(cli, ["encode", "--max-length", String(budget), "-"],
        { input: execFileSync(cli, ["decode", "-"], { input: ownText() }) }).toString().trim();
    assert.ok(encoded.length <= 80);
    assert.ok([...encoded].every((c) => alphabet.includes(c)));
    assert.deepEqual(decode(encoded).rgba, decode(plain).rgba);
    assert.equal(safeOf(plain), encoded);
});

test("a declared clear black gives alpha 0 there and 255 elsewhere", () => {
    const own = ownText();
    const plain = decode(own).rgba;
    for (const read of [decode(safeOf(own, true)), decode(own, { transparent: true })]) {
        assert.equal(read.transparent, true);
        for (let i = 0; i < plain.length; i += 4) {
            const black = plain[i] + plain[i + 1] + plain[i + 2] === 0;
            assert.equal(read.rgba[i + 3], black ? 0 : 255);
        }
    }
    assert.equal(decode(safeOf(own)).transparent, false);
});

test("faults in the command line's words", () => {
    const own = ownText();
    const safe = safeOf(own);
    const typo = safe.slice(0, 9) + (safe[9] === "!" ? "#" : "!") + safe.slice(10);
    const cases = [
        { input: typo, form: "auto" },
        { input: own, form: "safe" },
        { input: "!".repeat(plainLengthGap()), form: "safe" },
        { input: safe, form: "plain" },
    ];
    for (const { input, form } of cases) {
        const file = join(work, "text");
        writeFileSync(file, input, "latin1");
        let said = "";
        try {
            execFileSync(cli, ["decode", "--form", form, file], { stdio: "pipe" });
        } catch (error) {
            said = error.stderr.toString();
        }
        assert.throws(() => decode(input, { form }), (error) => {
            assert.equal(said, `picturetext: '${file}': ${error.message}\n`);
            return true;
        });
    }
});

// The first length that is no safe form's.
function plainLengthGap() {
    let length = 4;
    while (plainLength(length) !== null) {
        length++;
    }
    return length;
}

// An RGBA PNG when black is clear, which libvips reads back: the command
// line's exact text of it, declaring clear black, is the same picture.
test("toDataURL keeps a declared clear black as alpha", () => {
    const clear = safeOf(ownText(), true);
    const url = toDataURL(clear);
    const png = Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
    assert.equal(png[25], 6); // RGBA
    assert.equal(Buffer.from(toDataURL(ownText()).split(",")[1], "base64")[25], 2); // RGB
    const file = join(work, "clear.png");
    writeFileSync(file, png);
    const again = execFileSync(cli, ["encode", "--transparent", "--exact", "--form", "safe", file])
        .toString().trim();
    assert.deepEqual(decode(again).rgba, decode(clear).rgba);
});
