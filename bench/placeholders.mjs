// Placeholders' sizes in bytes beside their peers: the data URL each front
// end writes (WebP lossless from the command line and Python, a palette PNG
// from Node and the browser), what the soft SVG and the CSS form add, a
// Next.js-style blurDataURL (an 8-pixel WebP at quality 70 in Next.js's SVG
// blur, written here as Next.js documents it) and ThumbHash's
// thumbHashToDataURL, at 32, 64, 100 and 310 characters, medians over Tango
// icons and Debian's wallpapers. Sizes, not times: the same on any machine.
// Usage: node bench/placeholders.mjs PICTURETEXT OUT-DIR [NODE-MODULES-DIR]
// (thumbhash in NODE-MODULES-DIR; without it that column is skipped).
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { basename, join } from "node:path";
import { placeholder, renderDataURL } from "../bindings/js/render_node.js";
import { loadPeers } from "./peers.mjs";

const [picturetext, out, modules] = process.argv.slice(2);
const lengths = [32, 64, 100, 310];
const thumbhash = modules && (await loadPeers(modules)).thumbhash;

// One Tango icon in 20 and every wallpaper, each set in a folder of its own.
const sets = { icons: join(out, "icons"), photos: join(out, "photos") };
rmSync(out, { recursive: true, force: true });
Object.values(sets).forEach((folder) => mkdirSync(folder, { recursive: true }));
const tango = "/usr/share/icons/Tango/32x32";
readdirSync(tango, { recursive: true }).filter((name) => name.endsWith(".png")).sort()
    .filter((_, i) => i % 20 === 0)
    .forEach((name) => copyFileSync(join(tango, name), join(sets.icons, name.replaceAll("/", "-"))));
const wallpapers = "/usr/share/backgrounds";
readdirSync(wallpapers).filter((name) => /\.(jpe?g|png)$/i.test(name))
    .forEach((name) => copyFileSync(join(wallpapers, name), join(sets.photos, name)));

const run = (command, ...args) => execFileSync(command, args, { encoding: "latin1", maxBuffer: 1 << 26 });
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Next.js's blurDataURL: the picture at 8 pixels on its longer side as WebP
// at quality 70 (as sharp writes it, without metadata), in the SVG blur
// next/image puts in the placeholder's background-image.
function nextBlur(file) {
    const small = join(out, "blur.png");
    const webp = join(out, "blur.webp");
    run("vips", "thumbnail", file, small, "8", "--height", "8");
    run("cwebp", "-quiet", "-q", "70", "-metadata", "none", small, "-o", webp);
    const [width, height] = ["width", "height"].map((field) => Number(run("vipsheader", "-f", field, small)));
    const blurDataURL = "data:image/webp;base64," + readFileSync(webp).toString("base64");
    const svg = `%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 ${width * 40} ${height * 40}'%3E` +
        "%3Cfilter id='b' color-interpolation-filters='sRGB'%3E%3CfeGaussianBlur stdDeviation='20'/%3E" +
        "%3CfeColorMatrix values='1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 100 -1' result='s'/%3E" +
        "%3CfeFlood x='0' y='0' width='100%25' height='100%25'/%3E%3CfeComposite operator='out' in='s'/%3E" +
        "%3CfeComposite in2='SourceGraphic'/%3E%3CfeGaussianBlur stdDeviation='20'/%3E%3C/filter%3E" +
        "%3Cimage width='100%25' height='100%25' x='0' y='0' preserveAspectRatio='none' " +
        `style='filter: url(%23b);' href='${blurDataURL}'/%3E%3C/svg%3E`;
    return "data:image/svg+xml;charset=utf-8," + svg;
}

// ThumbHash of the picture at 100 pixels on its longer side, as its data URL.
function thumbHashURL(file) {
    const small = join(out, "thumb.v");
    run("vips", "thumbnail", file, small, "100", "--height", "100");
    const [width, height, bands] = ["width", "height", "bands"]
        .map((field) => Number(run("vipsheader", "-f", field, small)));
    const raw = join(out, "thumb.raw");
    run("vips", "rawsave", small, raw);
    const pixels = readFileSync(raw);
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        rgba.set(pixels.subarray(i * bands, i * bands + 3), i * 4);
        rgba[i * 4 + 3] = bands === 4 ? pixels[i * bands + 3] : 255;
    }
    return thumbhash.thumbHashToDataURL(thumbhash.rgbaToThumbHash(width, height, rgba));
}

const peers = {};
for (const [set, folder] of Object.entries(sets)) {
    for (const name of readdirSync(folder)) {
        const file = join(folder, name);
        peers[file] = { next: nextBlur(file).length, thumbhash: thumbhash ? thumbHashURL(file).length : NaN };
    }
}

const rows = [];
const everyPicture = { webp: [], png: [] }; // at 64 characters
const larger = { webp: 0, png: 0 };
let compared = 0;
for (const length of lengths) {
    for (const [set, folder] of Object.entries(sets)) {
        const records = run(picturetext, "encode", "--json", "--data-url", "--quiet", "--max-length",
            String(length), folder).trim().split("\n").map((line) => JSON.parse(line));
        const sizes = { webp: [], png: [], soft: [], css: [], next: [], thumbhash: [] };
        for (const { file, text, data_url: webp } of records) {
            const png = await renderDataURL(text);
            sizes.webp.push(webp.length);
            sizes.png.push(png.length);
            sizes.soft.push(placeholder(webp, { form: "url", soft: true }).length);
            sizes.css.push(placeholder(webp, { form: "css" }).length);
            sizes.next.push(peers[file].next);
            sizes.thumbhash.push(peers[file].thumbhash);
            if (length === 64) {
                everyPicture.webp.push(webp.length);
                everyPicture.png.push(png.length);
            }
            if (length <= 100) {
                compared++;
                larger.webp += webp.length > peers[file].next;
                larger.png += png.length > peers[file].next;
            }
        }
        rows.push({ length, set, count: records.length, ...Object.fromEntries(
            Object.entries(sizes).map(([kind, values]) => [kind, median(values)])) });
    }
}

const columns = ["webp", "png", "soft", "css", "next", "thumbhash"];
const header = { webp: "WebP URL", png: "PNG URL", soft: "soft SVG", css: "CSS",
    next: "Next.js blur", thumbhash: "ThumbHash" };
console.log("  Median bytes of each placeholder (a data URL's length is its bytes); soft SVG and");
console.log("  CSS are around the WebP URL; Next.js blur and ThumbHash do not depend on the length.");
console.log(`  ${"length".padEnd(7)}${"pictures".padEnd(12)}` + columns.map((c) => header[c].padStart(13)).join(""));
for (const row of rows) {
    console.log(`  ${String(row.length).padEnd(7)}${`${row.count} ${row.set}`.padEnd(12)}` +
        columns.map((c) => (Number.isNaN(row[c]) ? "-" : String(row[c])).padStart(13)).join(""));
}
console.log(`  WebP URL at 64, median over every picture: ${median(everyPicture.webp)}  (target <= 200)`);
console.log(`  PNG URL at 64, median over every picture:  ${median(everyPicture.png)}  (target <= 300)`);
console.log(`  of ${compared} at 32-100 characters, WebP URLs larger than Next.js blur: ${larger.webp}  (target <= 0)`);
console.log(`  of ${compared} at 32-100 characters, PNG URLs larger than Next.js blur:  ${larger.png}  (target <= 0)`);
