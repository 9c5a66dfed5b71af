// Every front end's data URL drawn by Debian's Chromium, headless: the
// browser's own renderer (CompressionStream), Node's (node:zlib) and the
// command line's (WebP lossless) give decode's pixels, with black clear
// when asked; the placeholder SVG draws them at its size; <picture-text
// soft> smooths them. CHROMIUM names the browser (by default
// /usr/bin/chromium), PICTURETEXT the command line (build/picturetext).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { decode } from "../decode.js";
import { placeholder, renderDataURL } from "../render_node.js";
import { launch, packagePage } from "./browser.mjs";
import { cli, textOf } from "./exact_text.mjs";
import { ownText } from "./own_text.mjs";

const work = mkdtempSync(join(tmpdir(), "picturetext-render-browser-"));
let browser;
let page;

before(async () => {
    browser = await launch();
    page = await packagePage(browser, "<!doctype html><body></body>");
});

after(async () => {
    await browser?.close();
    rmSync(work, { recursive: true, force: true });
});

// The 32 x 32 RGBA the browser draws from an image URL at its natural size
// (or an SVG's width x height, which for these is 32 x 32).
function drawn(url) {
    return page.evaluate(async (url) => {
        const img = new Image();
        img.src = url;
        await img.decode();
        const canvas = new OffscreenCanvas(32, 32);
        const context = canvas.getContext("2d");
        context.drawImage(img, 0, 0, 32, 32);
        return [...context.getImageData(0, 0, 32, 32).data];
    }, url);
}

function expected(text, transparent) {
    const rgba = [...decode(text).rgba];
    for (let i = 0; transparent && i < rgba.length; i += 4) {
        if (rgba[i] + rgba[i + 1] + rgba[i + 2] === 0) {
            rgba[i + 3] = 0;
        }
    }
    return rgba;
}

// A picture with black, a few colours and a gradient of many.
const texts = {
    "few colours": textOf(work, "few", (x, y) => [[0, 0, 0], [9, 99, 199], [250, 200, 0]][(x * y) % 3]),
    "the program's picture": ownText(),
};

function cliDataURL(text, transparent) {
    const file = join(work, "text.txt");
    writeFileSync(file, text, "latin1");
    return execFileSync(cli, ["render", ...(transparent ? ["--transparent"] : []), file],
        { encoding: "latin1" }).trim();
}

const renderers = {
    browser: (text, transparent) => page.evaluate(async (text, transparent) =>
        (await import("/render.js")).renderDataURL(text, { transparent }), text, transparent),
    node: (text, transparent) => renderDataURL(text, { transparent }),
    "command line": async (text, transparent) => cliDataURL(text, transparent),
};

describe("each front end's data URL draws decode's pixels", () => {
    for (const [who, render] of Object.entries(renderers)) {
        for (const [name, text] of Object.entries(texts)) {
            for (const transparent of [false, true]) {
                test(`${who}, ${name}${transparent ? ", transparent" : ""}`, async () => {
                    const url = await render(text, transparent);
                    assert.deepEqual(await drawn(url), expected(text, transparent));
                    // The sharp SVG around it draws the same pixels.
                    const svg = placeholder(url, { form: "url", transparent });
                    assert.deepEqual(await drawn(svg), expected(text, transparent));
                });
            }
        }
    }
});

test("the browser's data URL is a palette PNG as Node's is", async () => {
    const text = texts["few colours"];
    const url = await renderers.browser(text, false);
    assert.match(url, /^data:image\/png;base64,/);
    const png = Buffer.from(url.split(",")[1], "base64");
    assert.deepEqual([png[24], png[25]], [2, 3], "three colours: 2 bits a pixel, a palette");
});

test("<picture-text soft> draws the picture smoothed", async () => {
    const text = ownText();
    const seen = await page.evaluate(async (text) => {
        await import("/element.js");
        const pixelsOf = async (soft) => {
            const element = document.createElement("picture-text");
            element.setAttribute("text", text);
            if (soft) {
                element.setAttribute("soft", "");
            }
            document.body.append(element);
            const img = element.shadowRoot.querySelector("img");
            await img.decode();
            const canvas = new OffscreenCanvas(32, 32);
            const context = canvas.getContext("2d");
            context.drawImage(img, 0, 0, 32, 32);
            return { src: img.src.slice(0, 30), rgba: [...context.getImageData(0, 0, 32, 32).data] };
        };
        return { sharp: await pixelsOf(false), soft: await pixelsOf(true) };
    }, text);
    assert.match(seen.soft.src, /^data:image\/svg\+xml,/);
    assert.deepEqual(seen.sharp.rgba, [...decode(text).rgba]);
    // Smoothed: the pixels change, every one stays opaque, and the picture's
    // mean colour stays where it was.
    assert.notDeepEqual(seen.soft.rgba, seen.sharp.rgba);
    const mean = (rgba, channel) => rgba.filter((_, i) => i % 4 === channel)
        .reduce((sum, value) => sum + value, 0) / 1024;
    for (const channel of [0, 1, 2]) {
        assert.ok(Math.abs(mean(seen.soft.rgba, channel) - mean(seen.sharp.rgba, channel)) < 8,
            `channel ${channel}: ${mean(seen.soft.rgba, channel)} against ${mean(seen.sharp.rgba, channel)}`);
    }
    assert.ok(seen.soft.rgba.every((value, i) => i % 4 !== 3 || value === 255));
});
