// The JavaScript encoder's cost: its module's size, the CPU time of its first
// call (which loads the WebAssembly) and of encoding Tango's icons, beside
// ThumbHash's and BlurHash's encoders on the same icons.
// Usage: node bench/js_encoder.mjs [NODE-MODULES-DIR]
// (after make bindings/js/encode_wasm.js; thumbhash and blurhash in
// NODE-MODULES-DIR, as bench/run.sh installs them, for the peers' lines)
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { loadPeers } from "./peers.mjs";

const module = new URL("../bindings/js/encode_wasm.js", import.meta.url);
const bytes = readFileSync(module);
console.log(`encoder module: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzipped`);

// The icons' RGBA bytes through libvips, as the Python benchmark's Pillow reads them.
const folder = "/usr/share/icons/Tango/32x32/apps";
const work = mkdtempSync(join(tmpdir(), "js-encoder-"));
const icons = readdirSync(folder).filter((name) => name.endsWith(".png")).sort().slice(0, 8)
    .map((name) => {
        const raw = join(work, "icon.rgba");
        execFileSync("vips", ["rawsave", join(folder, name), raw]);
        return new Uint8Array(readFileSync(raw));
    });
rmSync(work, { recursive: true, force: true });

const cpuMs = (since) => {
    const { user, system } = process.cpuUsage(since);
    return (user + system) / 1000;
};
const start = process.cpuUsage();
const { encode } = await import("../bindings/js/encode.js");
await encode(icons[0], 32, 32, { maxLength: 60 });
console.log(`import and a first encode within 60: ${cpuMs(start).toFixed(0)} ms CPU`);
// The mean over the icons of each one's least CPU time in 3 runs.
const meanBestMs = async (work) => {
    let total = 0;
    for (const rgba of icons) {
        let best = Infinity;
        for (let i = 0; i < 3; i++) {
            const since = process.cpuUsage();
            await work(rgba);
            best = Math.min(best, cpuMs(since));
        }
        total += best;
    }
    return total / icons.length;
};
const over = `mean of ${icons.length} Tango icons, Node ${process.version}`;
for (const maxLength of [60, 140, 310]) {
    const ms = await meanBestMs((rgba) => encode(rgba, 32, 32, { maxLength }));
    console.log(`encode a 32 x 32 icon within ${maxLength} characters: ` +
        `${ms.toFixed(0)} ms CPU (${over}, effort 5)`);
}

const modules = process.argv[2];
if (modules) {
    const { thumbhash, blurhash } = await loadPeers(modules);
    const thumbMs = await meanBestMs((rgba) => thumbhash.rgbaToThumbHash(32, 32, rgba));
    // 4 x 3 components, as the quality table's BlurHash.
    const blurMs = await meanBestMs((rgba) =>
        blurhash.encode(new Uint8ClampedArray(rgba), 32, 32, 4, 3));
    console.log(`ThumbHash's rgbaToThumbHash, the same icons: ${thumbMs.toFixed(2)} ms CPU (${over})`);
    console.log(`BlurHash's encode, 4 x 3, the same icons: ${blurMs.toFixed(2)} ms CPU (${over})`);
} else {
    console.log("ThumbHash, BlurHash: skipped (no NODE-MODULES-DIR with thumbhash and blurhash)");
}
