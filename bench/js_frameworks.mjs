// What each framework adapter of bindings/js adds to a page: its entry
// bundled by esbuild with the framework left out (the page has it anyway),
// minified and gzipped (-9), beside the decoder's toDataURL alone, which
// every adapter draws with ("added": what the adapter adds beyond it).
// Sizes only: they do not vary from run to run.
// Usage: node bench/js_frameworks.mjs   (needs bindings/js/node_modules: npm ci there)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { gzipSync } from "node:zlib";

const js = new URL("../bindings/js/", import.meta.url);
const require = createRequire(js);
const esbuild = require("esbuild");
const { compile, VERSION: svelteVersion } = require("svelte/compiler");

// .svelte sources compiled for the browser, as an app's own build would.
const svelte = {
    name: "svelte",
    setup(build) {
        build.onLoad({ filter: /\.svelte$/ }, ({ path }) => ({
            contents: compile(readFileSync(path, "utf8"), { filename: path, css: "external" })
                .js.code,
            loader: "js",
        }));
    },
};

async function size(source) {
    const result = await esbuild.build({
        stdin: { contents: source, resolveDir: js.pathname, loader: "js" },
        bundle: true, minify: true, format: "esm", write: false, platform: "browser",
        external: ["react", "vue", "svelte", "svelte/*"], plugins: [svelte], logLevel: "silent",
    });
    return gzipSync(result.outputFiles[0].contents, { level: 9 }).length;
}

const decoder = await size('export { toDataURL } from "./decode.js";');
const entries = [
    ["placeholderURL (picturetext/placeholder)", 'export * from "./placeholder.js";'],
    ["React components (picturetext/react)", 'export * from "./react.js";'],
    ["Vue components (picturetext/vue)", 'export * from "./vue.js";'],
    [`Svelte components (picturetext/svelte, Svelte ${svelteVersion})`,
        'export * from "./svelte/index.js";'],
    ["Next.js helper (picturetext/next)", 'export * from "./next.js";'],
];
const row = (label, total, added) => [label.padEnd(56), `${String(total).padStart(6)} B`,
    added === undefined ? "" : `${String(added).padStart(7)} B`].join(" ").trimEnd();
console.log(`${"entry".padEnd(56)} ${"min+gz".padStart(8)} ${"added".padStart(10)}`);
console.log(row("the decoder's toDataURL alone (decode.js, read.js)", decoder));
for (const [label, source] of entries) {
    const total = await size(source);
    console.log(row(label, total, total - decoder));
}
console.log(`(esbuild ${esbuild.version}, the framework itself left out; the Vite plugin and`);
console.log(" encodePixels run at build time and add nothing to a page)");
