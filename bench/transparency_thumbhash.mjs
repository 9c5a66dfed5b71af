// ThumbHash of 32 x 32 RGBA icons, alpha and all, decoded back to RGBA, so
// that transparency.py can lay it over the same grounds as our texts.
// Usage: node transparency_thumbhash.mjs NODE-MODULES-DIR < FRAMES
// FRAMES: 32 x 32 x 4 bytes for each icon, one after another. Writes one
// JSON object a line: the hash as base64 text, and its RGBA decode as hex.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [modules] = process.argv.slice(2);
const resolve = createRequire(join(modules, "resolver.js")).resolve;
const thumbhash = await import(pathToFileURL(resolve("thumbhash")).href);

const side = 32;
const frame = side * side * 4;
const frames = readFileSync(0);
if (frames.length % frame !== 0) {
    throw new Error(`${frames.length} bytes are no whole number of ${side} x ${side} RGBA icons`);
}
for (let at = 0; at < frames.length; at += frame) {
    const hash = thumbhash.rgbaToThumbHash(side, side, frames.subarray(at, at + frame));
    const decoded = thumbhash.thumbHashToRGBA(hash);
    if (decoded.w !== side || decoded.h !== side) {
        throw new Error(`ThumbHash decoded to ${decoded.w} x ${decoded.h}`);
    }
    // Base64 without padding: the characters the bytes need.
    console.log(JSON.stringify({
        text: Buffer.from(hash).toString("base64").replace(/=+$/, ""),
        rgba: Buffer.from(decoded.rgba).toString("hex"),
    }));
}
