// <picture-text> in Debian's Chromium, headless, through puppeteer-core:
// the element draws its text's picture, follows changes to its text and
// size, and shows a fault instead of a picture.
// CHROMIUM names the browser (by default /usr/bin/chromium).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import puppeteer from "puppeteer-core";
import { decode, toDataURL } from "../decode.js";
import { ownText } from "./own_text.mjs";

const own = ownText();
let browser;
let page;

before(async () => {
    browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        // No network but the loopback, and no sandbox for root.
        args: ["--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update"],
    });
    page = await browser.newPage();
    // The package's files, as package.json lists them, served from a made-up
    // origin: module scripts import each other, which a page from a file or
    // a string cannot.
    const origin = "http://picturetext.test/";
    const packed = JSON.parse(readFileSync(new URL("../package.json", import.meta.url))).files;
    const attribute = own.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
    const html = `<!doctype html><body><picture-text id="parsed" text="${attribute}"
        width="64" height="48"></picture-text></body>`;
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const name = request.url().slice(origin.length);
        if (!request.url().startsWith(origin)) {
            request.abort();
        } else if (name === "") {
            request.respond({ contentType: "text/html", body: html });
        } else if (!packed.includes(name)) {
            request.respond({ status: 404, body: "" });
        } else {
            request.respond({ contentType: "text/javascript",
                body: readFileSync(new URL(`../${name}`, import.meta.url), "utf8") });
        }
    });
    await page.goto(origin);
});

after(() => browser?.close());

// The element in the page is parsed before it is defined, and upgraded once
// it is, as with a module script at the end of a page.
test("the decoder defines nothing; the element's entry defines it", async () => {
    const defined = () => page.evaluate(() => customElements.get("picture-text") !== undefined);
    await page.evaluate(() => import("/index.js"));
    assert.equal(await defined(), false);
    await page.evaluate(() => import("/element.js"));
    assert.equal(await defined(), true);
});

after(() => browser?.close());

// The element's image: its attributes and, once loaded, its pixels.
function image(id) {
    return page.evaluate(async (id) => {
        const img = document.getElementById(id).shadowRoot.querySelector("img");
        const seen = { src: img.getAttribute("src"), alt: img.alt,
            width: img.getAttribute("width"), height: img.getAttribute("height") };
        if (seen.src) {
            await img.decode();
            const canvas = new OffscreenCanvas(img.naturalWidth, img.naturalHeight);
            const context = canvas.getContext("2d");
            context.drawImage(img, 0, 0);
            seen.size = [img.naturalWidth, img.naturalHeight];
            seen.rgba = [...context.getImageData(0, 0, 32, 32).data];
        }
        return seen;
    }, id);
}

test("an element in the page draws its text attribute at its size", async () => {
    const seen = await image("parsed");
    assert.equal(seen.src, toDataURL(own));
    assert.deepEqual(seen.size, [32, 32]);
    assert.deepEqual(seen.rgba, [...decode(own).rgba]);
    assert.equal(seen.width, "64");
    assert.equal(seen.height, "48");
});

test("an element follows its text content, attributes and faults", async () => {
    const other = (await image("parsed")).src;
    await page.evaluate((text) => {
        const element = document.createElement("picture-text");
        element.id = "made";
        element.textContent = text;
        document.body.append(element);
    }, own);
    assert.equal((await image("made")).src, other, "from its text content");

    await page.evaluate(() => { document.getElementById("made").textContent = "a"; });
    const fault = await image("made");
    assert.equal(fault.src, null);
    assert.equal(fault.alt, "text: ends after 1 characters, before the last pixel");

    await page.evaluate((text) => {
        const element = document.getElementById("made");
        element.setAttribute("text", text);
        element.setAttribute("width", "96");
    }, own + "\n");
    const changed = await image("made");
    assert.equal(changed.src, other, "the attribute before the content");
    assert.equal(changed.alt, "");
    assert.equal(changed.width, "96");

    await page.evaluate(() => document.getElementById("made").removeAttribute("width"));
    assert.equal((await image("made")).width, null);
});
