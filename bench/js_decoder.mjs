// The JavaScript decoder's cost: its size minified (terser) and gzipped, and
// the time it takes to decode the program's own text in Node.
// Usage: node bench/js_decoder.mjs   (needs bindings/js/node_modules: npm ci there)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { gzipSync } from "node:zlib";
import { decode } from "../bindings/js/decode.js";
import { ownText } from "../bindings/js/test/own_text.mjs";

// The decoder is decode.js and the reading of a text it imports, read.js.
const modules = ["decode.js", "read.js"]
    .map((name) => new URL(`../bindings/js/${name}`, import.meta.url));
const { minify } = createRequire(modules[0])("terser");
const sources = Object.fromEntries(modules.map((url) => [url.pathname, readFileSync(url, "utf8")]));
const { code } = await minify(sources, { module: true });
const size = gzipSync(code, { level: 9 }).length;
console.log(`decoder (decode.js, read.js): ${size} bytes minified+gzipped ` +
    "(fast-blurhash 890, ThumbHash about 2,300)");

// Each run timed alone, after a warm-up that lets the JIT settle.
const text = ownText();
const runs = Number(process.env.JS_RUNS ?? 20000);
for (let i = 0; i < 2000; i++) {
    decode(text);
}
const times = [];
for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    decode(text);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
const median = times[runs >> 1];
console.log(`decoding the ${text.length}-character text to RGBA: ${median.toFixed(4)} ms ` +
    `(median of ${runs} runs, Node ${process.version})`);
