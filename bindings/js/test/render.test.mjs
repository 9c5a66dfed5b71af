// The renderers: Node's PNG data URLs hold decode's pixels at the least bit
// depth, and the placeholder words are the command line's, which are the C
// library's. PICTURETEXT names the command line (by default build/picturetext).
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { decode } from "../decode.js";
import { placeholder, renderDataURL, renderPlaceholder } from "../render_node.js";
import { picturetext, textOf } from "./exact_text.mjs";
import { ownText } from "./own_text.mjs";

const work = mkdtempSync(join(tmpdir(), "picturetext-render-"));
after(() => rmSync(work, { recursive: true, force: true }));

// Pictures whose colour counts need each bit depth, and one with black to
// be made clear: one colour, two, three, five, seventeen, and the program's.
const pictures = {
    "one colour": textOf(work, "one", () => [200, 30, 40]),
    "two colours": textOf(work, "two", (x) => (x < 16 ? [0, 0, 0] : [255, 255, 255])),
    "three colours": textOf(work, "three", (x, y) => [[0, 0, 0], [9, 99, 199], [250, 200, 0]][(x + y) % 3]),
    "five colours": textOf(work, "five", (x) => [x % 5 * 60, 0, 255 - x % 5 * 60]),
    "seventeen colours": textOf(work, "seventeen", (x, y) => [(x + 32 * y) % 17 * 15, 80, 0]),
    "the program's picture": ownText(),
};

function coloursOf(rgba) {
    const seen = new Set();
    for (let i = 0; i < rgba.length; i += 4) {
        seen.add((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
    }
    return seen.size;
}

describe("Node's data URL", () => {
    for (const [name, text] of Object.entries(pictures)) {
        for (const transparent of [false, true]) {
            test(`${name}${transparent ? ", transparent" : ""}`, async () => {
                const url = await renderDataURL(text, { transparent });
                assert.match(url, /^data:image\/png;base64,[A-Za-z0-9+/=]+$/);
                const png = Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
                // The least depth that holds the picture's colours.
                const colours = coloursOf(decode(text).rgba);
                assert.equal(png[24], [1, 2, 4, 8].find((bits) => colours <= 1 << bits));
                assert.equal(png[25], 3, "a palette PNG");
                // libvips reads it back (through the command line, which
                // makes clear pixels black) to decode's pixels.
                const file = join(work, "back.png");
                writeFileSync(file, png);
                const back = picturetext("encode", "--exact", "--background", "black", file);
                assert.deepEqual(decode(back).rgba, decode(text).rgba);
            });
        }
    }

    test("a text that is not a picture is refused as decode refuses it", async () => {
        await assert.rejects(renderDataURL("abc"), /ends after 3 characters/);
        await assert.rejects(renderPlaceholder(""), /text is empty/);
    });
});

describe("placeholder words are the command line's", () => {
    const text = pictures["three colours"];
    const file = join(work, "three.txt");
    writeFileSync(file, text);
    const url = picturetext("render", file);
    const cases = [
        [{}, ["--svg"]],
        [{ width: 320, height: 200 }, ["--svg", "--size", "320x200"]],
        [{ soft: true }, ["--svg", "--soft"]],
        [{ soft: true, transparent: true }, ["--svg", "--soft", "--transparent"]],
        [{ form: "css", width: 16, height: 9 }, ["--css", "--size", "16x9"]],
        [{ form: "css", soft: true }, ["--css", "--soft"]],
        [{ form: "url", soft: true, width: 5, height: 7 }, ["--soft", "--size", "5x7"]],
    ];
    for (const [options, args] of cases) {
        test(args.join(" "), () => {
            const transparentUrl = options.transparent
                ? picturetext("render", "--transparent", file) : url;
            assert.equal(placeholder(transparentUrl, options), picturetext("render", ...args, file));
        });
    }

    test("what would break out of the markup is refused", () => {
        for (const bad of ["data:x'/><script>", "", "data:a b"]) {
            assert.throws(() => placeholder(bad), RangeError);
        }
        for (const size of [0, -1, 1.5, NaN]) {
            assert.throws(() => placeholder(url, { width: size }), RangeError);
        }
        assert.throws(() => placeholder(url, { form: "html" }), RangeError);
    });
});
