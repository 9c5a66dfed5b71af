// The JavaScript encoder's cost: its module's size, the CPU time of its first
// call (which loads the WebAssembly) and of encoding Tango's icons.
// Usage: node bench/js_encoder.mjs   (after make bindings/js/encode_wasm.js)
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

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
for (const maxLength of [60, 140, 310]) {
    let total = 0;
    for (const rgba of icons) {
        let best = Infinity;
        for (let i = 0; i < 3; i++) {
            const since = process.cpuUsage();
            await encode(rgba, 32, 32, { maxLength });
            best = Math.min(best, cpuMs(since));
        }
        total += best;
    }
    console.log(`encode a 32 x 32 icon within ${maxLength} characters: ` +
        `${(total / icons.length).toFixed(0)} ms CPU (mean of ${icons.length} Tango icons, ` +
        `effort 5, Node ${process.version})`);
}
