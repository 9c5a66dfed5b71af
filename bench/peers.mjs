// ThumbHash's and BlurHash's npm packages, the peers the JavaScript
// benchmarks set beside ours, from NODE-MODULES-DIR (where bench/run.sh
// installs them).
import { createRequire } from "node:module";
import { join, resolve as absolute } from "node:path";
import { pathToFileURL } from "node:url";

// Both modules, and the resolver that found them, for a benchmark that reads
// a peer's own files.
export async function loadPeers(modules) {
    const resolve = createRequire(join(absolute(modules), "resolver.js")).resolve;
    const load = async (name) => import(pathToFileURL(resolve(name)).href);
    return { resolve, thumbhash: await load("thumbhash"), blurhash: await load("blurhash") };
}
