// A Vite plugin: `import photo from "./a.jpg?picturetext"` gives
// { text, width, height, dataURL }, encoded at build time. The picture is
// read by sharp (an optional peer dependency) into raw pixels, which the
// library's fit and encoder take through WebAssembly (pixels.js), so that
// the same pixels give the same text as from the command line. Texts are
// kept in node_modules/.cache/picturetext, keyed by the file's bytes and the
// options, so that a build after the first encodes only what changed.
import { createHash } from "node:crypto";
import { mkdir, readFile, rename, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { encodePixels } from "./pixels.js";
import { placeholderURL } from "./placeholder.js";

const query = /\?(?:.*&)?picturetext(?:&|=|$)/;
const packageVersion = JSON.parse(
    await readFile(new URL("./package.json", import.meta.url), "utf8")).version;
// Stretched, so that the placeholder drawn at the picture's proportions
// stands for the whole of it.
const defaults = { maxLength: 100, fit: "stretch" };

async function loadSharp() {
    try {
        return (await import("sharp")).default;
    } catch (error) {
        throw new Error("picturetext/vite reads pictures with sharp: npm install --save-dev sharp",
            { cause: error });
    }
}

/**
 * The plugin. Options are encode's (maxLength, minPsnr, exact, effort,
 * fit, background, and form where the encoder has it), by default
 * { maxLength: 100, fit: "stretch" }; cacheDir moves the cache.
 */
export default function picturetext({ cacheDir, ...options } = {}) {
    const encodeOptions = { ...defaults, ...options };
    let folder;
    return {
        name: "picturetext",
        enforce: "pre",
        configResolved(config) {
            folder = cacheDir ?? join(config.root, "node_modules", ".cache", "picturetext");
        },
        async load(id) {
            if (!query.test(id)) {
                return null;
            }
            const file = id.slice(0, id.indexOf("?"));
            this.addWatchFile(file);
            const bytes = await readFile(file);
            const key = createHash("sha256").update(bytes)
                .update(JSON.stringify([packageVersion, encodeOptions])).digest("hex");
            const cached = join(folder, `${key}.json`);
            let entry = await readFile(cached, "utf8").then(JSON.parse, () => null);
            if (!entry) {
                const sharp = await loadSharp();
                const { data, info } = await sharp(bytes).raw()
                    .toBuffer({ resolveWithObject: true })
                    .catch((error) => {
                        throw new Error(`${file}: cannot read picture: ${error.message}`);
                    });
                const text = await encodePixels({ data, info }, encodeOptions);
                entry = { text, width: info.width, height: info.height };
                // Written whole or not at all, so that a build stopped
                // halfway leaves no torn entry for the next.
                await mkdir(folder, { recursive: true });
                await writeFile(`${cached}.${process.pid}`, JSON.stringify(entry));
                await rename(`${cached}.${process.pid}`, cached);
            }
            const picture = { ...entry, dataURL: placeholderURL(entry.text) };
            return `export default ${JSON.stringify(picture)};\n`;
        },
    };
}
