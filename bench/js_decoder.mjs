// The JavaScript decoder's cost beside ThumbHash's and BlurHash's: each
// decoder alone minified (terser) and gzipped, and the time each takes in
// Node to decode the program's own picture to 32 x 32 RGBA (the hashes made
// from that same picture here).
// Usage: node bench/js_decoder.mjs [NODE-MODULES-DIR]
// (needs bindings/js/node_modules: npm ci there; thumbhash and blurhash in
// NODE-MODULES-DIR, as bench/run.sh installs them, for the peers' lines)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { gzipSync } from "node:zlib";
import { decode } from "../bindings/js/decode.js";
import { ownText } from "../bindings/js/test/own_text.mjs";
import { loadPeers } from "./peers.mjs";

// Our decoder is decode.js and the reading of a text it imports, read.js.
const ourModule = new URL("../bindings/js/decode.js", import.meta.url);
const ourReader = new URL("../bindings/js/read.js", import.meta.url);
const { minify } = createRequire(ourModule)("terser");

// A module's source with only `names` exported, in each form a module
// exports by (`export function f`, `export { a as f }`, or one passed on
// from another module, `export { f } from "./m.js"`), so that the minifier
// drops whatever the decoder does not reach.
function exportingOnly(source, names) {
    const kept = [];
    source = source.replace(/^export function (\w+)/gm, (_, name) => {
        if (names.includes(name)) {
            kept.push(name);
        }
        return `function ${name}`;
    });
    source = source.replace(/export\s*\{([^}]*)\}(?:\s*from\s*("[^"]*"|'[^']*'))?;?/g,
        (_, list, from) => {
            const wanted = list.split(",").map((entry) => entry.trim())
                .filter((entry) => names.includes(entry.split(/\s+as\s+/).pop()));
            if (from !== undefined) {
                return wanted.length > 0 ? `export { ${wanted.join(", ")} } from ${from};` : "";
            }
            kept.push(...wanted);
            return "";
        });
    return `${source}\nexport { ${kept.join(", ")} };\n`;
}

// The size of `path` exporting `names`, with the whole of each module it
// imports (`imported`), minified and gzipped together.
async function decoderSize(path, names, imported = []) {
    const sources = { [String(path)]: exportingOnly(readFileSync(path, "utf8"), names) };
    for (const module of imported) {
        sources[String(module)] = readFileSync(module, "utf8");
    }
    const { code } = await minify(sources, { module: true });
    return gzipSync(code, { level: 9 }).length;
}

// Each run timed alone, after a warm-up that lets the JIT settle.
const runs = Number(process.env.JS_RUNS ?? 20000);
function medianMs(work) {
    for (let i = 0; i < 2000; i++) {
        work();
    }
    const times = [];
    for (let i = 0; i < runs; i++) {
        const start = process.hrtime.bigint();
        work();
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    times.sort((a, b) => a - b);
    return times[runs >> 1];
}

const text = ownText();
const rows = [[`ours (decode.js, read.js), the ${text.length}-character text`,
    await decoderSize(ourModule, ["decode"], [ourReader]), medianMs(() => decode(text))]];

const modules = process.argv[2];
if (modules) {
    const { resolve, thumbhash, blurhash } = await loadPeers(modules);
    const { width, height, rgba } = decode(text);
    const thumb = thumbhash.rgbaToThumbHash(width, height, rgba);
    // 4 x 3 components, as the quality table's BlurHash.
    const blur = blurhash.encode(new Uint8ClampedArray(rgba), width, height, 4, 3);
    rows.push([`ThumbHash (thumbHashToRGBA), ${thumb.length} bytes, ${Math.ceil(thumb.length / 3) * 4} in base64`,
        await decoderSize(resolve("thumbhash"), ["thumbHashToRGBA"]),
        medianMs(() => thumbhash.thumbHashToRGBA(thumb))]);
    rows.push([`BlurHash (decode to 32 x 32), ${blur.length} characters`,
        await decoderSize(resolve("blurhash"), ["decode"]),
        medianMs(() => blurhash.decode(blur, width, height))]);
}

console.log(`${"decoder".padEnd(56)} ${"min+gzip".padStart(9)} ${"decode ms".padStart(10)}`);
for (const [name, bytes, ms] of rows) {
    console.log(`${name.padEnd(56)} ${`${bytes} B`.padStart(9)} ${ms.toFixed(4).padStart(10)}`);
}
console.log(`(median of ${runs} runs each, Node ${process.version})`);
if (!modules) {
    console.log("ThumbHash, BlurHash: skipped (no NODE-MODULES-DIR with thumbhash and blurhash)");
}
