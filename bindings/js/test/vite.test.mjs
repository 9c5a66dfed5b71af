// A real `vite build` of test/vite-app through the plugin: each import is
// its picture's text as the command line encodes the same file, a second
// build takes its texts from the cache without encoding, and other
// options encode again; the app rendered on the server by the React
// components, and by the Vue and Svelte ones, shows its placeholders in
// Chromium with JavaScript off, and with it on fades the photo in over its
// placeholder, as each framework does with a photo the browser already holds.
// PICTURETEXT names the command line (by default build/picturetext),
// CHROMIUM the browser (by default /usr/bin/chromium).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
    cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import sharp from "sharp";
import { compile } from "svelte/compiler";
import { build } from "vite";
import { decode, toDataURL } from "../decode.js";
import picturetext from "../vite.js";
import { launch } from "./browser.mjs";
import { ownText } from "./own_text.mjs";

const project = fileURLToPath(new URL("../../../", import.meta.url));
const cli = process.env.PICTURETEXT ?? join(project, "build/picturetext");
// The app is built inside the package's node_modules, so that what it
// imports (react, and the package itself by an alias) resolves there.
const modules = fileURLToPath(new URL("../node_modules/", import.meta.url));
mkdirSync(join(modules, ".cache"), { recursive: true });
const app = mkdtempSync(join(modules, ".cache", "vite-app-"));
after(() => rmSync(app, { recursive: true, force: true }));
cpSync(new URL("vite-app", import.meta.url), app, { recursive: true });
const cache = join(app, "node_modules", ".cache", "picturetext");

// A photo-like JPEG and an icon with clear pixels, neither square.
function pixels(width, height, channels, colourAt) {
    const data = new Uint8Array(width * height * channels);
    for (let i = 0; i < width * height; i++) {
        data.set(colourAt(i % width, Math.floor(i / width)).slice(0, channels), i * channels);
    }
    return sharp(data, { raw: { width, height, channels } });
}
mkdirSync(join(app, "pictures"));
const pictures = {
    "photo.jpg": [80, 50],
    "icon.png": [24, 30],
};
await pixels(80, 50, 3, (x, y) => [x * 3, y * 5, 255 - x * 2])
    .jpeg({ quality: 90 }).toFile(join(app, "pictures", "photo.jpg"));
await pixels(24, 30, 4, (x, y) => [x * 10, 200, y * 8, (x + y) % 7 ? 255 : 0])
    .png().toFile(join(app, "pictures", "icon.png"));

function cliText(file, maxLength) {
    const result = spawnSync(cli, ["encode", "--json", "--max-length", String(maxLength),
        "--fit", "stretch", join(app, "pictures", file)], { encoding: "utf8" });
    assert.equal(result.error, undefined, `cannot run ${cli}: build it with make build`);
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(result.stdout).text;
}

const packageDir = fileURLToPath(new URL("../", import.meta.url));
// .svelte files compiled as an app's own Svelte build would: for the
// server, or hydratable for the browser.
const svelte = {
    name: "svelte",
    transform(code, id, { ssr } = {}) {
        if (!id.endsWith(".svelte")) {
            return null;
        }
        const { js } = compile(code,
            { filename: id, generate: ssr ? "ssr" : "dom", hydratable: true, css: "external" });
        return { code: js.code, map: js.map };
    },
};
const viteConfig = (options, build) => ({
    root: app, logLevel: "silent", configFile: false, plugins: [picturetext(options), svelte],
    resolve: { alias: [
        { find: "picturetext/svelte", replacement: `${packageDir}svelte/index.js` },
        { find: /^picturetext\/(\w+)$/, replacement: `${packageDir}$1.js` },
    ] },
    build: { emptyOutDir: true, ...build },
});

// The pictures as the plugin gives them (test/vite-app/pictures.js), built
// as a library and imported whole.
let builds = 0;
async function builtPictures(options) {
    const outDir = join(app, "dist-pictures");
    await build(viteConfig(options, { outDir,
        lib: { entry: "pictures.js", formats: ["es"], fileName: "pictures" } }));
    return import(`${pathToFileURL(join(outDir, "pictures.js"))}?build=${++builds}`);
}

const cacheEntries = () => readdirSync(cache).sort();
const names = { "photo.jpg": "photo", "icon.png": "icon" };

test("each import: the command line's text of the file, its size, its placeholder", async () => {
    const built = await builtPictures();
    for (const [file, [width, height]] of Object.entries(pictures)) {
        const text = cliText(file, 100);
        assert.deepEqual({ ...built[names[file]] },
            { text, width, height, dataURL: toDataURL(text) });
    }
    assert.equal(cacheEntries().length, Object.keys(pictures).length);
});

test("a second build takes the texts from the cache and encodes nothing", async () => {
    // Every cached text replaced by the program's own: a build that encoded
    // again would bring back the pictures' own.
    for (const name of cacheEntries()) {
        const entry = JSON.parse(readFileSync(join(cache, name), "utf8"));
        writeFileSync(join(cache, name), JSON.stringify({ ...entry, text: ownText() }));
    }
    const built = await builtPictures();
    for (const name of Object.values(names)) {
        assert.equal(built[name].text, ownText());
        assert.equal(built[name].dataURL, toDataURL(ownText()));
    }
});

test("other options encode again, beside the entries kept", async () => {
    const before = cacheEntries();
    const built = await builtPictures({ maxLength: 40 });
    for (const [file, name] of Object.entries(names)) {
        assert.equal(built[name].text, cliText(file, 40), `${file} at 40 characters`);
    }
    const now = cacheEntries();
    assert.equal(now.length, 2 * before.length);
    assert.ok(before.every((name) => now.includes(name)));
});

test("a file that is not a picture fails the build, named", async () => {
    const file = join(app, "pictures", "notes.png");
    writeFileSync(file, "not a picture\n");
    writeFileSync(join(app, "broken.js"),
        'export { default } from "./pictures/notes.png?picturetext";');
    try {
        await assert.rejects(build(viteConfig({}, { outDir: join(app, "dist-broken"),
            lib: { entry: "broken.js", formats: ["es"], fileName: "broken" } })),
        { message: new RegExp(`${file}: cannot read picture`) });
    } finally {
        rmSync(file);
    }
});

// The files of a folder served from a made-up origin, as a site would
// serve the app: module scripts do not run from file: pages.
async function serve(page, folder, name) {
    const origin = "http://picturetext.test/";
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const path = request.url().startsWith(origin) ? request.url().slice(origin.length) : null;
        if (path === "favicon.ico") {
            request.respond({ status: 204, body: "" });
            return;
        }
        try {
            const body = readFileSync(join(folder, path));
            const type = { js: "text/javascript", jpg: "image/jpeg" }[path?.split(".").pop()];
            request.respond({ contentType: type ?? "text/html", body });
        } catch {
            request.abort();
        }
    });
    await page.goto(origin + name, { waitUntil: "load" });
}

// The worst difference, over the 32 x 32 pixels of a text's picture, between
// each pixel and the screenshot at the centre of its cell in `box`, where
// the picture is drawn pixelated.
function worstPixel(shot, box, text) {
    const { rgba } = decode(text);
    let worst = 0;
    for (let i = 0; i < 32 * 32; i++) {
        const x = Math.floor(box.x + ((i % 32) + 0.5) * box.width / 32);
        const y = Math.floor(box.y + (Math.floor(i / 32) + 0.5) * box.height / 32);
        const at = 3 * (y * shot.info.width + x);
        for (let c = 0; c < 3; c++) {
            worst = Math.max(worst, Math.abs(shot.data[at + c] - rgba[4 * i + c]));
        }
    }
    return worst;
}

test("the server's pages: placeholders with no script, the photo faded in with one", async () => {
    const options = { maxLength: 40 };
    const site = join(app, "dist");
    const input = Object.fromEntries(["index", "vue", "svelte"]
        .map((name) => [name, join(app, `${name}.html`)]));
    await build(viteConfig(options, { outDir: site, rollupOptions: { input } }));
    const serverDir = join(app, "dist-server");
    await build(viteConfig(options, { ssr: "server.js", outDir: serverDir }));
    const server = await import(join(serverDir, "server.js"));
    cpSync(join(app, "pictures"), join(site, "pictures"), { recursive: true });
    const browser = await launch();
    try {
        for (const [name, render] of Object.entries(server.pages)) {
            const page = join(site, name);
            const rendered = `<div id="pictures">${await render()}</div>`;
            writeFileSync(page, readFileSync(page, "utf8")
                .replace('<div id="pictures"></div>', rendered));
            const tab = await browser.newPage();
            await tab.setJavaScriptEnabled(false);
            await tab.setViewport({ width: 400, height: 400 });
            await serve(tab, site, name);
            const boxes = {
                photo: await (await tab.$("#photo"))
                    .evaluateHandle((image) => image.previousElementSibling)
                    .then((handle) => handle.boundingBox()),
                icon: await (await tab.$("#icon")).boundingBox(),
            };
            const shot = await sharp(await tab.screenshot({ type: "png" })).removeAlpha().raw()
                .toBuffer({ resolveWithObject: true });
            for (const [picture, box] of Object.entries(boxes)) {
                const worst = worstPixel(shot, box, server.pictures[picture].text);
                assert.ok(worst <= 2, `${name}, ${picture}: a pixel off by ${worst}`);
            }

            // With its script, the photo comes in over its placeholder,
            // which then goes; nothing is said of a mismatch with the
            // server's HTML.
            const live = await browser.newPage();
            const problems = [];
            live.on("pageerror", (error) => problems.push(String(error)));
            live.on("console",
                (message) => message.type() === "error" && problems.push(message.text()));
            live.on("requestfailed", (request) => problems.push(`${request.url()} failed`));
            await serve(live, site, name);
            await live.waitForFunction(() => {
                const photo = document.getElementById("photo");
                return getComputedStyle(photo).opacity === "1" &&
                    photo.parentElement.children.length === 1;
            }, { timeout: 10000 }).catch((error) => {
                throw new Error(`${name}: the photo never came in alone: ${error.message}`);
            });
            assert.deepEqual(problems, [], name);
        }
    } finally {
        await browser.close();
    }
});

test("a picture the browser already holds still fades in and leaves its placeholder", async () => {
    // Put in by each framework in the same task as it is found loaded, the
    // picture has no style the browser has computed to start a fade from.
    const site = join(app, "dist-cached");
    await build(viteConfig({ maxLength: 40 },
        { outDir: site, rollupOptions: { input: { cached: join(app, "cached.html") } } }));
    cpSync(join(app, "pictures"), join(site, "pictures"), { recursive: true });
    const browser = await launch();
    try {
        const page = await browser.newPage();
        await serve(page, site, "cached.html");
        const stayed = [];
        for (const framework of ["react", "vue", "svelte"]) {
            await page.waitForFunction((id) => {
                const photo = document.getElementById(id);
                return photo && getComputedStyle(photo).opacity === "1" &&
                    photo.parentElement.children.length === 1;
            }, { timeout: 10000 }, `${framework}-photo`).catch(() => stayed.push(framework));
        }
        assert.deepEqual(stayed, [], "the placeholder stayed under the picture");
    } finally {
        await browser.close();
    }
});
