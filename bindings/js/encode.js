// Encodes a picture of any size into its text: the library's own fit and
// search, compiled to WebAssembly (encode_wasm.js, made by encode_build.sh),
// so that the same pixels give the same text here as from picturetext or
// Python. The WebAssembly loads once, on the first call; an encode then runs
// to its end on the calling thread, so a page calls it from a worker. Every
// rule (the limits, the colour spellings, the faults' names and words) is
// the library's: this file passes plain numbers and reads plain numbers back.

import createLibrary from "./encode_wasm.js";
import { safeLength, safeOf } from "./safe.js";

const rgbBytes = 32 * 32 * 3;
const messageCapacity = 256;
const fits = { contain: 0, cover: 1, stretch: 2 };
// The options by their places in picturetext_encode_plain, as a bad
// argument's `where` counts them.
const plainArguments = { 2: "maxLength", 3: "minPsnr", 4: "exact", 5: "effort" };
// size_t, long and int are all 4 bytes in 32-bit WebAssembly.
const wordBytes = 4;

let library;

function fail(Kind, message, fields = {}) {
    throw Object.assign(new Kind(message), fields);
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

// Checks the arguments' types, so that a mistake is named; their ranges
// are the library's to judge.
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
    const known = ["maxLength", "minPsnr", "exact", "effort", "fit", "background", "form"];
    const unknown = Object.keys(options).filter((key) => !known.includes(key));
    if (unknown.length) {
        fail(TypeError, `unknown option ${unknown[0]}; the options are ${known.join(", ")}`);
    }
    const { exact = false, effort, fit = "contain", background = "auto" } = options;
    if (typeof exact !== "boolean") {
        fail(TypeError, `exact must be true or false, not ${exact}`);
    }
    if (effort !== undefined && !Number.isInteger(effort)) {
        fail(TypeError, `effort must be an integer, not ${effort}`);
    }
    if (!Object.hasOwn(fits, fit)) {
        fail(RangeError, `fit must be contain, cover or stretch, not '${fit}'`);
    }
    if (!["plain", "safe"].includes(options.form ?? "plain")) {
        fail(RangeError, `form must be plain or safe, not '${options.form}'`);
    }
    if (typeof background !== "string") {
        fail(TypeError, `background must be a string, not ${typeof background}`);
    }
    return {
        maxLength: positive("maxLength", options.maxLength, true),
        minPsnr: positive("minPsnr", options.minPsnr, false),
        exact,
        effort,
        fit: fits[fit],
        background,
        safe: options.form === "safe",
    };
}

function ascii(heap, pointer, length) {
    let text = "";
    for (let i = 0; i < length; i++) {
        text += String.fromCharCode(heap[pointer + i]);
    }
    return text;
}

// A NUL-ended string of the library's.
function cString(heap, pointer) {
    return ascii(heap, pointer, heap.indexOf(0, pointer) - pointer);
}

// The library's fault as an Error: its words, its name for the fault and
// where it arose; an argument it refuses is a RangeError.
function libraryFault(lib, status, where, message, wanted) {
    const fault = cString(lib.HEAPU8, lib._picturetext_status_name(status));
    let words;
    if (fault === "bad_argument") {
        const { maxLength, minPsnr, exact, effort } = wanted;
        const name = plainArguments[where] ?? "an argument";
        // Of two targets, the library names the later.
        const targets = [maxLength, minPsnr, exact].filter(Boolean).length;
        const why = ["minPsnr", "exact"].includes(name) && targets > 1 ? "one target too many"
            : "out of range";
        words = `${name}: ${why}: maxLength ${maxLength}, minPsnr ${minPsnr}, exact ${exact}, ` +
            `effort ${effort ?? "default"}`;
    } else {
        const length = lib._picturetext_message(status, where, 0, 0, message, messageCapacity);
        words = ascii(lib.HEAPU8, message, Math.min(length, messageCapacity - 1));
    }
    return Object.assign(new (fault === "bad_argument" ? RangeError : Error)(words),
        { fault, where });
}

/**
 * The text of a picture: `rgba` holds width x height pixels, row-major, four
 * bytes each (alpha not premultiplied), as ImageData.data does.
 * Options: maxLength (the closest picture within so many characters), minPsnr
 * (the shortest text reaching so many dB), exact (the picture itself, or a
 * fault), effort (1 to 9, default 5), fit (contain, cover or stretch) and
 * background (auto, black, white, rrggbb, #rrggbb, rgb or #rgb). With no
 * target: the exact text if it has at most 310 characters, else the closest
 * within 310.
 * Resolves to the text; rejects with TypeError or RangeError for a bad
 * argument, and with an Error whose `fault` and `where` say why the library
 * found no text, in its own words.
 */
export async function encode(rgba, width, height, options = {}) {
    const wanted = checked(rgba, width, height, options);
    library ??= createLibrary();
    const lib = await library;
    // No text is longer than the longest, so a larger limit is the same one;
    // a safe text's limit is that of the longest plain text it can spell.
    let maxLength = Math.min(wanted.maxLength, lib._picturetext_max_text_length());
    while (wanted.safe && maxLength > 1 && safeLength(maxLength) > wanted.maxLength) {
        maxLength--;
    }
    const capacity = (maxLength || lib._picturetext_max_text_length()) + 1;
    const spelling = new TextEncoder().encode(wanted.background);
    const sizes = [rgba.length, rgbBytes, capacity, messageCapacity, spelling.length + 1,
        wordBytes, wordBytes, wordBytes];
    const pointers = sizes.map((size) => lib._malloc(size));
    const [pixels, rgb, text, message, spelt, colour, length, where] = pointers;
    try {
        // The build's malloc gives 0 rather than aborting when the memory
        // cannot grow so far; the picture's copy is what asks the most.
        if (pointers.includes(0)) {
            const asked = sizes.reduce((sum, size) => sum + size, 0);
            fail(Error, `not enough memory for a ${width} x ${height} picture (${asked} bytes)`,
                { fault: "no_memory", where: 0 });
        }
        lib.HEAPU8.set(spelling, spelt);
        if (lib._picturetext_parse_colour(spelt, spelling.length, colour) !== 0) {
            fail(RangeError, "background must be auto, black, white, rrggbb, #rrggbb, rgb or " +
                `#rgb, not '${wanted.background}'`, { fault: "bad_argument", where: 0 });
        }
        lib.HEAPU8.set(rgba, pixels);
        const background = new DataView(lib.HEAPU8.buffer).getInt32(colour, true);
        let status = lib._picturetext_fit(pixels, width, height, 4, wanted.fit, background, rgb, 0);
        lib.HEAPU8.fill(0, where, where + wordBytes);
        if (status === 0) {
            // 0 asks for the library's default. An effort beyond an int is
            // out of range as surely as 0 or 10, and is passed as one the
            // library refuses rather than cut to a valid one.
            const effort = wanted.effort === undefined ? 0
                : wanted.effort > 0 && wanted.effort <= 0x7fffffff ? wanted.effort : -1;
            status = lib._picturetext_encode_plain(rgb, maxLength, wanted.minPsnr,
                wanted.exact ? 1 : 0, effort, 0, text, capacity, length, 0, 0, where);
        }
        // The search may have grown the memory, and with it the heap's views.
        const view = new DataView(lib.HEAPU8.buffer);
        if (status !== 0) {
            throw libraryFault(lib, status, view.getUint32(where, true), message, wanted);
        }
        const plain = ascii(lib.HEAPU8, text, view.getUint32(length, true));
        return wanted.safe ? safeOf(plain) : plain;
    } finally {
        pointers.forEach((pointer) => lib._free(pointer));
    }
}

/**
 * The bytes the encoder's WebAssembly memory holds now, 0 before its first
 * call: it grows as a large picture needs and never shrinks.
 */
export function memoryBytes() {
    return library === undefined ? Promise.resolve(0) : library.then((lib) => lib.HEAPU8.length);
}
