// A real `vite build` of test/vite-app through the plugin: the bundle holds
// each picture's placeholder as the command line encodes the same file,
// a second build takes its texts from the cache without encoding, and other
// options encode again; the app rendered on the server by the React
// components shows its placeholders in Chromium with JavaScript off.
// PICTURETEXT names the command line (by default build/picturetext),
// CHROMIUM the browser (by default /usr/bin/chromium).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import sharp from "sharp";
import { build } from "vite";
import { decode, toDataURL } from "../decode.js";
import picturetext from "../vite.js";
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
const viteConfig = (options, build) => ({
    root: app, logLevel: "silent", configFile: false, plugins: [picturetext(options)],
    resolve: { alias: [{ find: /^picturetext\/(\w+)$/, replacement: `${packageDir}$1.js` }] },
    build: { emptyOutDir: true, ...build },
});

// Builds the app and returns its JavaScript, all chunks together.
async function bundle(options) {
    const outDir = join(app, "dist");
    await build(viteConfig(options, { outDir }));
    const assets = join(outDir, "assets");
    return readdirSync(assets).filter((name) => name.endsWith(".js"))
        .map((name) => readFileSync(join(assets, name), "utf8")).join("\n");
}

const cacheEntries = () => readdirSync(cache).sort();

test("the bundle holds each picture's placeholder, its size, and the command line's text", async () => {
    const code = await bundle();
    for (const [file, [width, height]] of Object.entries(pictures)) {
        const dataURL = toDataURL(cliText(file, 100));
        assert.ok(code.includes(dataURL), `${file}: its placeholder is not in the bundle`);
        assert.match(code, new RegExp(`width:${width},height:${height}`));
    }
    assert.equal(cacheEntries().length, Object.keys(pictures).length);
});

test("a second build takes the texts from the cache and encodes nothing", async () => {
    // Every cached text replaced by the program's own: a build that encoded
    // again would bring back the pictures' own placeholders.
    for (const name of cacheEntries()) {
        const entry = JSON.parse(readFileSync(join(cache, name), "utf8"));
        writeFileSync(join(cache, name), JSON.stringify({ ...entry, text: ownText() }));
    }
    const code = await bundle();
    assert.equal(code.split(toDataURL(ownText())).length - 1, Object.keys(pictures).length);
    for (const file of Object.keys(pictures)) {
        assert.ok(!code.includes(toDataURL(cliText(file, 100))), `${file} was encoded again`);
    }
});

test("other options encode again, beside the entries kept", async () => {
    const before = cacheEntries();
    const code = await bundle({ maxLength: 40 });
    for (const file of Object.keys(pictures)) {
        assert.ok(code.includes(toDataURL(cliText(file, 40))), `${file} at 40 characters`);
    }
    const now = cacheEntries();
    assert.equal(now.length, 2 * before.length);
    assert.ok(before.every((name) => now.includes(name)));
});

test("the page rendered on the server shows its placeholders with JavaScript off", async () => {
    const outDir = join(app, "dist-server");
    await build(viteConfig({}, { ssr: "server.js", outDir }));
    const server = await import(join(outDir, "server.js"));
    const page = join(app, "page.html");
    writeFileSync(page, readFileSync(join(app, "index.html"), "utf8")
        .replace('<div id="pictures"></div>', `<div id="pictures">${server.render()}</div>`));
    const browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update"],
    });
    try {
        const tab = await browser.newPage();
        await tab.setJavaScriptEnabled(false);
        await tab.setViewport({ width: 400, height: 400 });
        await tab.goto(`file://${page}`, { waitUntil: "load" });
        const boxes = {
            photo: await (await tab.$("#photo")).evaluateHandle((image) => image.previousElementSibling)
                .then((handle) => handle.boundingBox()),
            icon: await (await tab.$("#icon")).boundingBox(),
        };
        const shot = await sharp(await tab.screenshot({ type: "png" })).removeAlpha().raw()
            .toBuffer({ resolveWithObject: true });
        for (const [name, box] of Object.entries(boxes)) {
            // Each of the 32 x 32 pixels, drawn pixelated, at its cell's centre.
            const { rgba } = decode(server.pictures[name].text);
            let worst = 0;
            for (let i = 0; i < 32 * 32; i++) {
                const x = Math.floor(box.x + ((i % 32) + 0.5) * box.width / 32);
                const y = Math.floor(box.y + (Math.floor(i / 32) + 0.5) * box.height / 32);
                const at = 3 * (y * shot.info.width + x);
                for (let c = 0; c < 3; c++) {
                    worst = Math.max(worst, Math.abs(shot.data[at + c] - rgba[4 * i + c]));
                }
            }
            assert.ok(worst <= 2, `${name}: a pixel off by ${worst}`);
        }
    } finally {
        await browser.close();
    }
});
