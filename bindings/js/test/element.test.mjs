// <picture-text> in Debian's Chromium, headless, through puppeteer-core:
// the element draws its text's picture, fills the box its attributes or the
// page's CSS give it, follows changes to its text and size, and shows a
// fault instead of a picture, which the page can read.
// CHROMIUM names the browser (by default /usr/bin/chromium).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { decode, toDataURL } from "../decode.js";
import { launch, packagePage } from "./browser.mjs";
import { ownText } from "./own_text.mjs";

const own = ownText();
let browser;
let page;

before(async () => {
    browser = await launch();
    const attribute = own.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
    const html = `<!doctype html><body><picture-text id="parsed" text="${attribute}"
        width="64" height="48"></picture-text></body>`;
    page = await packagePage(browser, html);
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

// The element's image: its source, the box it is drawn in and the
// element's, and, once loaded, its pixels.
function image(id) {
    return page.evaluate(async (id) => {
        const element = document.getElementById(id);
        const img = element.shadowRoot.querySelector("img");
        const box = (node) => {
            const { width, height } = node.getBoundingClientRect();
            return [width, height];
        };
        const seen = { src: img.getAttribute("src"), alt: img.alt, box: box(element),
            drawn: box(img), error: element.getAttribute("error") };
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
    assert.deepEqual(seen.box, [64, 48]);
    assert.deepEqual(seen.drawn, [64, 48]);
    assert.equal(seen.error, null);
});

test("the picture fills the box the page's CSS gives the element", async () => {
    const cases = [
        ["no size", "", {}, [32, 32]],
        ["attributes", "", { width: "64", height: "48" }, [64, 48]],
        ["CSS", "width: 200px; height: 100px", {}, [200, 100]],
        ["CSS over attributes", "width: 200px; height: 100px", { width: "64", height: "48" },
            [200, 100]],
        ["CSS width, attribute height", "width: 10em; font-size: 10px", { height: "20" }, [100, 20]],
    ];
    for (const [name, css, attributes, expected] of cases) {
        await page.evaluate((text, css, attributes) => {
            document.getElementById("sized")?.remove();
            const element = document.createElement("picture-text");
            element.id = "sized";
            element.style.cssText = css;
            for (const [key, value] of Object.entries(attributes)) {
                element.setAttribute(key, value);
            }
            element.setAttribute("text", text);
            document.body.append(element);
        }, own, css, attributes);
        const seen = await image("sized");
        assert.deepEqual([seen.box, seen.drawn], [expected, expected], name);
    }
});

test("a bad text shows its fault in the box and tells the page", async () => {
    const heard = await page.evaluate(async (good) => {
        const element = document.createElement("picture-text");
        element.style.cssText = "width: 200px; height: 100px";
        const events = [];
        element.addEventListener("error", (event) => events.push(event.detail));
        element.setAttribute("text", "a");
        document.body.append(element);
        const fault = element.shadowRoot.querySelector('[part="fault"]');
        const { width, height } = fault.getBoundingClientRect();
        const shown = { said: fault.textContent, box: [width, height], error: element.error,
            attribute: element.getAttribute("error"), image: element.shadowRoot.querySelector("img")
                .getBoundingClientRect().width };
        element.setAttribute("text", good);
        const mended = { error: element.getAttribute("error"),
            fault: element.shadowRoot.querySelector('[part="fault"]').getBoundingClientRect().width };
        element.remove();
        return { shown, events, mended };
    }, own);
    const message = "text: ends after 1 characters, before the last pixel";
    assert.deepEqual(heard.shown, { said: message, box: [200, 100], error: message,
        attribute: message, image: 0 });
    assert.deepEqual(heard.events, [{ fault: "too_short", where: 1, message }]);
    assert.deepEqual(heard.mended, { error: null, fault: 0 });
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
    assert.equal(fault.error, "text: ends after 1 characters, before the last pixel");

    await page.evaluate((text) => {
        const element = document.getElementById("made");
        element.setAttribute("text", text);
        element.setAttribute("width", "96");
    }, own + "\n");
    const changed = await image("made");
    assert.equal(changed.src, other, "the attribute before the content");
    assert.equal(changed.error, null);
    assert.deepEqual(changed.box, [96, 32]);

    await page.evaluate(() => document.getElementById("made").removeAttribute("width"));
    assert.deepEqual((await image("made")).box, [32, 32]);
});
