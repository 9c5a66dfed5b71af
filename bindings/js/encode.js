// Encodes a picture of any size into its text: the library's own fit and
// search, compiled to WebAssembly (encode_wasm.js, made by encode_build.sh),
// so that the same pixels give the same text here as from picturetext or
// Python. The WebAssembly loads once, on the first call; an encode then runs
// to its end on the calling thread, so a page calls it from a worker.

import createLibrary from "./encode_wasm.js";

const side = 32;
const rgbBytes = side * side * 3;
const maxTextLength = 201076;
const messageCapacity = 256;
const efforts = [1, 9];
const fits = { contain: 0, cover: 1, stretch: 2 };
const namedBackgrounds = { auto: -1, black: 0x000000, white: 0xffffff };
const faults = { 6: "tooManyColours", 7: "tooShortLength", 8: "notReached", 10: "badArgument" };
// picturetext_options and picturetext_result as 32-bit WebAssembly lays
// them out: size_t is 4 bytes, a double is aligned to 8.
const optionsLayout = { size: 32, maxLength: 0, minPsnr: 8, exact: 16, effort: 20 };
const resultLayout = { size: 24, length: 0, where: 20 };

let library;

function fail(Kind, message) {
    throw new Kind(message);
}

function positive(name, value, integer) {
    if (value === undefined) {
        return 0;
    }
    if (typeof value !== "number" || (integer && !Number.isInteger(value))) {
        fail(TypeError, `${name} must be ${integer ? "an integer" : "a number"}, not ${value}`);
    }
    if (!(value > 0)) {
        fail(RangeError, `${name} must be above 0, not ${value}`);
    }
    return value;
}

function backgroundOf(background) {
    if (typeof background !== "string") {
        fail(TypeError, `background must be a string, not ${typeof background}`);
    }
    if (Object.hasOwn(namedBackgrounds, background)) {
        return namedBackgrounds[background];
    }
    let hex = background.replace(/^#/, "");
    if (background.startsWith("#") && /^[0-9a-f]{3}$/i.test(hex)) {
        hex = hex.replace(/./g, "$&$&");
    }
    if (!/^[0-9a-f]{6}$/i.test(hex)) {
        fail(RangeError, "background must be auto, black, white, #rrggbb, rrggbb or #rgb, " +
            `not '${background}'`);
    }
    return parseInt(hex, 16);
}

// Checks everything the library would only call "out of range", so that a
// mistake is named.
function checked(rgba, width, height, options) {
    if (!(rgba instanceof Uint8Array || rgba instanceof Uint8ClampedArray)) {
        fail(TypeError, "rgba must be a Uint8Array or Uint8ClampedArray (as ImageData.data)");
    }
    for (const [name, value] of [["width", width], ["height", height]]) {
        if (!Number.isInteger(value) || value < 1 || value > 0x7fffffff) {
            fail(RangeError, `${name} must be a whole number of pixels above 0, not ${value}`);
        }
    }
    if (rgba.length !== width * height * 4) {
        fail(RangeError, `rgba holds ${rgba.length} bytes, not ${width} x ${height} x 4`);
    }
    const known = ["maxLength", "minPsnr", "exact", "effort", "fit", "background"];
    const unknown = Object.keys(options).filter((key) => !known.includes(key));
    if (unknown.length) {
        fail(TypeError, `unknown option ${unknown[0]}; the options are ${known.join(", ")}`);
    }
    const { exact = false, effort = 5, fit = "contain", background = "auto" } = options;
    if (typeof exact !== "boolean") {
        fail(TypeError, `exact must be true or false, not ${exact}`);
    }
    if (!Number.isInteger(effort)) {
        fail(TypeError, `effort must be an integer, not ${effort}`);
    }
    if (effort < efforts[0] || effort > efforts[1]) {
        fail(RangeError, `effort must be ${efforts[0]} to ${efforts[1]}, not ${effort}`);
    }
    if (!Object.hasOwn(fits, fit)) {
        fail(RangeError, `fit must be contain, cover or stretch, not '${fit}'`);
    }
    return {
        // No text is longer than the longest, so a larger limit is the same one.
        maxLength: Math.min(positive("maxLength", options.maxLength, true), maxTextLength),
        minPsnr: positive("minPsnr", options.minPsnr, false),
        exact,
        effort,
        fit: fits[fit],
        background: backgroundOf(background),
    };
}

function ascii(heap, pointer, length) {
    let text = "";
    for (let i = 0; i < length; i++) {
        text += String.fromCharCode(heap[pointer + i]);
    }
    return text;
}

/**
 * The text of a picture: `rgba` holds width x height pixels, row-major, four
 * bytes each (alpha not premultiplied), as ImageData.data does.
 * Options: maxLength (the closest picture within so many characters), minPsnr
 * (the shortest text reaching so many dB), exact (the picture itself, or a
 * fault), effort (1 to 9, default 5), fit (contain, cover or stretch) and
 * background (auto, black, white, #rrggbb, rrggbb or #rgb).
 * Resolves to the text; rejects with TypeError or RangeError for a bad
 * argument, and with an Error whose `fault` and `where` say why the library
 * found no text, in its own words.
 */
export async function encode(rgba, width, height, options = {}) {
    const wanted = checked(rgba, width, height, options);
    library ??= createLibrary();
    const lib = await library;
    const capacity = (wanted.maxLength || maxTextLength) + 1;
    const sizes = [rgba.length, rgbBytes, optionsLayout.size, resultLayout.size, capacity,
        messageCapacity];
    const pointers = sizes.map((size) => lib._malloc(size));
    const [pixels, rgb, optionsAt, resultAt, text, message] = pointers;
    try {
        if (pointers.includes(0)) {
            fail(RangeError, `no memory for a ${width} x ${height} picture`);
        }
        lib.HEAPU8.set(rgba, pixels);
        lib.HEAPU8.fill(0, resultAt, resultAt + resultLayout.size);
        let status = lib._picturetext_fit(pixels, width, height, 4, wanted.fit, wanted.background,
            rgb, 0);
        if (status === 0) {
            lib._picturetext_default_options(optionsAt);
            const view = new DataView(lib.HEAPU8.buffer);
            view.setUint32(optionsAt + optionsLayout.maxLength, wanted.maxLength, true);
            view.setFloat64(optionsAt + optionsLayout.minPsnr, wanted.minPsnr, true);
            view.setInt32(optionsAt + optionsLayout.exact, wanted.exact ? 1 : 0, true);
            view.setInt32(optionsAt + optionsLayout.effort, wanted.effort, true);
            status = lib._picturetext_encode(rgb, optionsAt, text, capacity, resultAt);
        }
        // The search may have grown the memory, and with it the heap's views.
        const view = new DataView(lib.HEAPU8.buffer);
        const where = view.getUint32(resultAt + resultLayout.where, true);
        if (status !== 0) {
            const length = lib._picturetext_message(status, where, 0, 0, message, messageCapacity);
            let words = ascii(lib.HEAPU8, message, Math.min(length, messageCapacity - 1));
            if (faults[status] === "badArgument") {
                const { maxLength, minPsnr, exact, effort } = wanted;
                words += `: maxLength ${maxLength}, minPsnr ${minPsnr}, exact ${exact}, effort ${effort}`;
            }
            throw Object.assign(new Error(words), { fault: faults[status], where });
        }
        return ascii(lib.HEAPU8, text, view.getUint32(resultAt + resultLayout.length, true));
    } finally {
        pointers.forEach((pointer) => lib._free(pointer));
    }
}
