// ThumbHash and BlurHash of 32 x 32 pictures, decoded back to 32 x 32, so
// that quality.py can set them beside our texts of the same length.
// Usage: node quality_hashes.mjs NODE-MODULES-DIR PPM...
// Writes one JSON object a line: the picture, each hash as text and what
// each hash decodes to, as hex RGB.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [modules, ...pictures] = process.argv.slice(2);
const resolve = createRequire(join(modules, "resolver.js")).resolve;
const load = async (name) => import(pathToFileURL(resolve(name)).href);
const thumbhash = await load("thumbhash");
const blurhash = await load("blurhash");

const side = 32;
// 4 x 3 components: the size BlurHash's own examples use, 28 characters.
const blurX = 4;
const blurY = 3;

// A binary PPM as quality.py writes it: "P6\n32 32\n255\n" and the pixels.
function readRgba(path) {
    const bytes = readFileSync(path);
    const header = "P6\n32 32\n255\n";
    if (bytes.subarray(0, header.length).toString("latin1") !== header) {
        throw new Error(`${path}: not a 32 x 32 binary PPM`);
    }
    const rgb = bytes.subarray(header.length);
    const rgba = new Uint8ClampedArray(side * side * 4);
    for (let i = 0; i < side * side; i++) {
        rgba.set(rgb.subarray(i * 3, i * 3 + 3), i * 4);
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

function rgbHex(rgba) {
    const rgb = Buffer.alloc(side * side * 3);
    for (let i = 0; i < side * side; i++) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return rgb.toString("hex");
}

for (const path of pictures) {
    const rgba = readRgba(path);
    const thumb = thumbhash.rgbaToThumbHash(side, side, rgba);
    const thumbDecoded = thumbhash.thumbHashToRGBA(thumb);
    if (thumbDecoded.w !== side || thumbDecoded.h !== side) {
        throw new Error(`${path}: ThumbHash decoded to ${thumbDecoded.w} x ${thumbDecoded.h}`);
    }
    // Base64 without padding: the characters the bytes need.
    const thumbText = Buffer.from(thumb).toString("base64").replace(/=+$/, "");
    const blur = blurhash.encode(rgba, side, side, blurX, blurY);
    const blurDecoded = blurhash.decode(blur, side, side);
    console.log(
        JSON.stringify({
            picture: path,
            thumbhash: thumbText,
            thumbhashRgb: rgbHex(thumbDecoded.rgba),
            blurhash: blur,
            blurhashRgb: rgbHex(blurDecoded),
        }),
    );
}
