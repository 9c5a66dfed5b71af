// Raw pixels as image pipelines hand them over: sharp's `{ data, info }`
// from `.raw()`, or any byte array with its width, height and channels.
// The encoder and its fit are the library's (encode.js); the fit takes
// R G B A, so grey pictures are spread to it here first, as a viewer
// shows them.
import { encode } from "./encode.js";

function fail(Kind, message) {
    throw new Kind(message);
}

// The four bytes of each pixel: grey spread over red, green and blue, and
// alpha opaque where there is none.
function toRGBA(data, pixels, channels) {
    if (channels === 4) {
        return data;
    }
    const rgba = new Uint8Array(pixels * 4);
    for (let i = 0, j = 0; i < pixels; i++, j += channels) {
        const grey = channels < 3;
        rgba[4 * i] = data[j];
        rgba[4 * i + 1] = data[grey ? j : j + 1];
        rgba[4 * i + 2] = data[grey ? j : j + 2];
        rgba[4 * i + 3] = channels === 2 ? data[j + 1] : 255;
    }
    return rgba;
}

/**
 * The text of raw pixels: `{ data, info }` as sharp's `.raw().toBuffer({
 * resolveWithObject: true })` gives it, or `{ data, width, height, channels }`.
 * `data` holds width x height pixels, row-major, `channels` bytes each: 1
 * grey, 2 grey and alpha, 3 R G B, 4 R G B A (alpha not premultiplied).
 * Options are encode's.
 */
export async function encodePixels(source, options = {}) {
    const { data } = source ?? {};
    const { width, height, channels, depth, premultiplied } = source?.info ?? source ?? {};
    if (!(data instanceof Uint8Array || data instanceof Uint8ClampedArray)) {
        fail(TypeError, "data must be a Uint8Array, Uint8ClampedArray or Buffer");
    }
    if (depth !== undefined && depth !== "uchar") {
        fail(RangeError, `depth must be uchar (8 bits a channel), not ${depth}`);
    }
    if (premultiplied) {
        fail(RangeError, "alpha must not be premultiplied");
    }
    if (![1, 2, 3, 4].includes(channels)) {
        fail(RangeError, `channels must be 1, 2, 3 or 4, not ${channels}`);
    }
    for (const [name, value] of [["width", width], ["height", height]]) {
        if (!Number.isInteger(value) || value < 1) {
            fail(RangeError, `${name} must be a whole number of pixels above 0, not ${value}`);
        }
    }
    if (data.length !== width * height * channels) {
        fail(RangeError, `data holds ${data.length} bytes, not ${width} x ${height} x ${channels}`);
    }
    return encode(toRGBA(data, width * height, channels), width, height, options);
}
