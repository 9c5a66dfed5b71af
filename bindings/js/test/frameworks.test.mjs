// The React, Vue and Svelte components and the Next.js helper rendered on
// the server: the HTML must carry the data URL toDataURL gives for the same
// text, at the size asked for, and a text that is not a picture must fail
// the render rather than leave an empty placeholder.
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { beforeEach, test } from "node:test";
import { createElement } from "react";
import { renderToString as renderReact } from "react-dom/server";
import { compile } from "svelte/compiler";
import { createSSRApp, h } from "vue";
import { renderToString as renderVueApp } from "vue/server-renderer";
import { decode, rgbaToDataURL, toDataURL } from "../decode.js";
import { encode } from "../encode.js";
import { blurProps } from "../next.js";
import { placeholderURL } from "../placeholder.js";
import { placeholder } from "../render.js";
import * as react from "../react.js";
import * as vue from "../vue.js";
import { ownText } from "./own_text.mjs";

// A Svelte component compiled for the server, beside its source so that its
// own imports resolve; the compiled file is gone once imported.
async function svelteServer(name) {
    const source = new URL(`../svelte/${name}.svelte`, import.meta.url);
    const { js } = compile(readFileSync(source, "utf8"),
        { generate: "ssr", filename: source.pathname });
    const compiled = new URL(`../svelte/${name}.server-${process.pid}.mjs`, import.meta.url);
    writeFileSync(compiled, js.code);
    try {
        return (await import(compiled)).default;
    } finally {
        rmSync(compiled);
    }
}

const svelte = {
    Placeholder: await svelteServer("Placeholder"),
    PlaceholderImage: await svelteServer("PlaceholderImage"),
};

const vueWarnings = [];
beforeEach(() => vueWarnings.splice(0));
const renderers = {
    react: (name, props) => renderReact(createElement(react[name], props)),
    vue: (name, props) => {
        const app = createSSRApp({ render: () => h(vue[name], props) });
        // Vue warns of the error it then throws; the throw is what is tested.
        app.config.warnHandler = (message) => vueWarnings.push(message);
        return renderVueApp(app);
    },
    svelte: (name, props) => svelte[name].render(props).html,
};

// A short text of a gradient, made here by the encoder.
async function gradientText() {
    const rgba = new Uint8Array(16 * 12 * 4);
    for (let i = 0; i < 16 * 12; i++) {
        rgba.set([(i % 16) * 16, Math.floor(i / 16) * 20, 200, 255], 4 * i);
    }
    return encode(rgba, 16, 12, { maxLength: 40 });
}

// Two texts whose pictures differ, so that a component drawing the wrong
// one, or a fixed one, is caught.
const texts = { "the program's": ownText(), "a short one": await gradientText() };

const imageTags = (html) => html.match(/<img\b[^>]*>/g) ?? [];
// An attribute's value; one written bare (as Vue writes alt="") is empty.
function attribute(tag, name) {
    const found = tag.match(new RegExp(`\\s${name}(?:="([^"]*)")?(?=[\\s/>])`));
    return found && (found[1] ?? "");
}

test("the texts are pictures and differ", () => {
    assert.notEqual(toDataURL(texts["the program's"]), toDataURL(texts["a short one"]));
});

for (const [framework, render] of Object.entries(renderers)) {
    for (const [about, text] of Object.entries(texts)) {
        test(`${framework}: Placeholder of ${about} text`, async () => {
            const html = await render("Placeholder", { text, width: 240, height: 160 });
            const [tag, ...others] = imageTags(html);
            assert.deepEqual(others, []);
            assert.equal(attribute(tag, "src"), toDataURL(text));
            assert.equal(attribute(tag, "width"), "240");
            assert.equal(attribute(tag, "height"), "160");
            assert.equal(attribute(tag, "alt"), "");
            assert.deepEqual(vueWarnings, []);
        });

        test(`${framework}: PlaceholderImage of ${about} text`, async () => {
            const html = await render("PlaceholderImage",
                { text, src: "/photo.jpg", alt: "A photo", width: 300, height: 200, id: "photo" });
            const [placeholder, picture, ...others] = imageTags(html);
            assert.deepEqual(others, []);
            assert.equal(attribute(placeholder, "src"), toDataURL(text));
            assert.equal(attribute(picture, "src"), "/photo.jpg");
            assert.equal(attribute(picture, "alt"), "A photo");
            // Other attributes are the picture's, in every framework.
            assert.equal(attribute(picture, "id"), "photo");
            assert.equal(html.match(/\sid=/g).length, 1);
            // Until it loads, the picture is clear over its placeholder, and
            // the frame keeps the picture's proportions.
            assert.match(attribute(picture, "style"), /opacity: ?0\b/);
            assert.match(html, /aspect-ratio: ?300 \/ 200/);
        });
    }

    test(`${framework}: a text that is not a picture fails the render`, async () => {
        for (const [text, fault] of [["", "empty_text"], ["\u00e9abc", "bad_character"]]) {
            await assert.rejects(async () => render("Placeholder", { text }), { fault });
        }
    });

    test(`${framework}: soft and transparent reach the picture`, async () => {
        for (const options of [{ soft: true }, { transparent: true }, { soft: true, transparent: true }]) {
            const props = { text: texts["a short one"], ...options };
            const [tag] = imageTags(await render("Placeholder", props));
            // An SVG's URL holds quotes, which each framework writes as entities.
            const src = attribute(tag, "src").replace(/&(#x27|#39|quot|amp);/g,
                (_, name) => ({ "#x27": "'", "#39": "'", quot: '"', amp: "&" })[name]);
            assert.equal(src, placeholderURL(props.text, options));
        }
    });
}

test("Next.js: blurProps gives next/image the text's picture", () => {
    for (const text of Object.values(texts)) {
        assert.deepEqual(blurProps(text), { placeholder: "blur", blurDataURL: toDataURL(text) });
    }
    assert.throws(() => blurProps("\u007f"), { fault: "too_short" });
});

test("placeholderURL: the PNG of decode, smoothed in an SVG when soft, black clear when transparent", () => {
    const text = texts["the program's"];
    assert.equal(placeholderURL(text), toDataURL(text));
    assert.equal(placeholderURL(text, { soft: false, transparent: false }), toDataURL(text));
    // Clear black: the PNG gains alpha exactly where the picture is black.
    const clear = decode(text, { transparent: true });
    assert.equal(placeholderURL(text, { transparent: true }), rgbaToDataURL(clear.rgba));
    assert.notEqual(placeholderURL(text, { transparent: true }), toDataURL(text));
    // Soft: render's SVG around the same PNG, its edges kept clear only when asked.
    for (const transparent of [false, true]) {
        const png = placeholderURL(text, { transparent });
        assert.equal(placeholderURL(text, { soft: true, transparent }),
            placeholder(png, { form: "url", soft: true, transparent }));
    }
    assert.notEqual(placeholderURL(text, { soft: true }), placeholderURL(text, { soft: true, transparent: true }));
});
