// Decodes a picture text into its 32 x 32 picture, in plain JavaScript.
//
// A text is one long number in base 96, one digit per character: 0x20 is
// digit 0, 0x7F (DEL) digit 95. A binary range decoder turns the digits into
// yes/no decisions, each under a probability p / 32768 that it is 0, and a
// candidate-colour model turns the decisions into pixels: for every pixel,
// in row-major order, it asks of each slot in turn (the pixel before, the
// pixel above, the colour 0, then every colour read so far) "is it this
// one?", each slot under its own adaptive probability. A pixel that rejects
// every slot escapes: its colour follows as 24 even decisions, most
// significant bit first, and becomes a new slot. This is the same decoder as
// the program's C++ one, and any string is read the same way as
// `picturetext decode` reads a text (read.js), with the same messages.

import { plainText, readText } from "./read.js";

export { safeOf } from "./safe.js";

const base = 96;
const digitZero = 0x20;
const lastDigit = digitZero + base - 1;
// Range is widened by a digit as soon as its top digit is gone; it starts
// at 95 * 96^3, just below a full window of four digits.
const renormalisationThreshold = base * base * base;
const initialRange = 95 * renormalisationThreshold;
const probabilityBits = 15;
const probabilityScale = 1 << probabilityBits;
const evenProbability = probabilityScale / 2;
const primingLength = 4;
const side = 32;
const pixelCount = side * side;
const fixedSlots = 3;
const maxSlots = 96;
const colourBits = 24;
const adaptationShift = 4;

class TextFault extends Error {
    constructor(fault, where, message) {
        super(message);
        Object.assign(this, { fault, where });
    }
}

function fail(fault, where, message) {
    throw new TextFault(fault, where, message);
}

// The byte a file would hold first for the character at `offset`, written as
// UTF-8: what the command line reports for the same text saved to a file.
function firstByte(text, offset) {
    return new TextEncoder().encode(text.slice(offset, offset + 2))[0];
}

// The pixels of a text as it stands, 0xBBGGRR each.
function pixelsOf(text) {
    const length = text.length;
    if (!length) {
        fail("empty_text", 0, "text is empty");
    }
    for (let i = 0; i < length; i++) {
        const c = text.charCodeAt(i);
        if (c < digitZero || c > lastDigit) {
            const hex = firstByte(text, i).toString(16).toUpperCase().padStart(2, "0");
            fail("bad_character", i,
                `text: character 0x${hex} at offset ${i} is not a digit (0x20 to 0x7F)`);
        }
    }

    let cursor = 0;
    let code = 0;
    let range = initialRange;
    // A digit past the end makes whatever follows meaningless, so running
    // out is reported before anything it led to.
    const shiftInDigit = () => {
        if (cursor === length) {
            fail("too_short", length, `text: ends after ${length} characters, before the last pixel`);
        }
        // The remainder matters only for a malformed text: it keeps code
        // within four digits whatever the digits are.
        code = (code % renormalisationThreshold) * base + text.charCodeAt(cursor++) - digitZero;
    };
    const decodeBit = (p) => {
        const split = (range >> probabilityBits) * p;
        const bit = code >= split;
        if (bit) {
            code -= split;
            range -= split;
        } else {
            range = split;
        }
        while (range < renormalisationThreshold) {
            range *= base;
            shiftInDigit();
        }
        return bit;
    };

    for (let i = 0; i < primingLength; i++) {
        shiftInDigit();
    }
    const pixels = new Int32Array(pixelCount);
    const slots = new Int32Array(maxSlots);
    const slotProbability = new Int32Array(maxSlots).fill(evenProbability);
    let slotCount = fixedSlots;
    for (let i = 0; i < pixelCount; i++) {
        slots[0] = i > 0 ? pixels[i - 1] : 0;
        slots[1] = i >= side ? pixels[i - side] : 0;
        let k = 0;
        for (; k < slotCount; k++) {
            const p = slotProbability[k];
            const accepted = decodeBit(p);
            slotProbability[k] = accepted ? p - (p >> adaptationShift)
                                          : p + ((probabilityScale - p) >> adaptationShift);
            if (accepted) {
                break;
            }
        }
        if (k === slotCount) {
            if (slotCount === maxSlots) {
                fail("too_many_slots", i,
                    `text: pixel ${i} needs a colour slot beyond the ${maxSlots} there are`);
            }
            let colour = 0;
            for (let b = 0; b < colourBits; b++) {
                colour = 2 * colour + decodeBit(evenProbability);
            }
            slots[slotCount++] = colour;
        }
        pixels[i] = slots[k];
    }
    if (cursor < length) {
        fail("left_over", cursor,
            `text: ${length - cursor} character${length - cursor > 1 ? 's' : ''} left over after the last pixel, from offset ${cursor}`);
    }
    return pixels;
}

// The pixels of a text as it stands, or null when it is none.
function pixelsOrNull(text) {
    try {
        return pixelsOf(text);
    } catch (error) {
        if (error instanceof TextFault) {
            return null;
        }
        throw error;
    }
}

// Returns {width, height, rgba, transparent}: 32 x 32 pixels, four bytes
// each. The text is read as every front end reads one (read.js): a file's
// line end or the C string literals `picturetext encode --cxx` writes will
// do, in either form; `form` ("auto", "plain" or "safe") says which when
// an old plain text happens to look safe. `transparent` is whether black
// (0, 0, 0) pixels are clear, as a safe text declares or as the option
// says beside a plain one: those get alpha 0, every other pixel 255.
// Throws an Error with the command line's message, and with `fault` (named
// as the library names it) and `where` (an offset, a length or a pixel)
// saying what is wrong and where: the fault of the input as it stands.
export function decode(input, { form = "auto", transparent = false } = {}) {
    if (!["auto", "plain", "safe"].includes(form)) {
        throw new RangeError(`form must be auto, plain or safe, not ${form}`);
    }
    const read = readText(input, pixelsOrNull, form, firstByte);
    if (read?.fault) {
        fail(read.fault, read.where, read.message);
    }
    const pixels = read?.value ?? pixelsOf(read?.plain ?? plainText(input));
    const clear = transparent || (read?.clear ?? false);
    const rgba = new Uint8ClampedArray(4 * pixelCount);
    for (let i = 0; i < 4 * pixelCount; i += 4) {
        const colour = pixels[i >> 2];
        rgba[i] = colour & 255;
        rgba[i + 1] = (colour >> 8) & 255;
        rgba[i + 2] = colour >> 16;
        rgba[i + 3] = clear && colour === 0 ? 0 : 255;
    }
    return { width: side, height: side, rgba, transparent: clear };
}

// PNG numbers are big-endian.
const bigEndian = (n) => [n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255];

function crc32(bytes) {
    let crc = ~0;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; bit++) {
            crc = (crc >>> 1) ^ (crc & 1 ? 0xedb88320 : 0);
        }
    }
    return ~crc;
}

function chunk(type, data) {
    const body = [...type].map((c) => c.charCodeAt(0)).concat(data);
    return [...bigEndian(data.length), ...body, ...bigEndian(crc32(body))];
}

// 32 x 32 RGBA pixels, as decode gives them, as a PNG data URL: 8-bit RGB
// when every pixel is opaque, else RGBA, its rows in one stored
// (uncompressed) deflate block, which a 32 x 32 picture fits.
export function rgbaToDataURL(rgba) {
    if (rgba?.length !== 4 * pixelCount) {
        throw new RangeError(`rgba must hold 32 x 32 x 4 bytes, not ${rgba?.length}`);
    }
    const rows = [];
    let a = 1;
    let b = 0;
    let opaque = true;
    for (let i = 3; i < rgba.length; i += 4) {
        opaque &&= rgba[i] === 255;
    }
    for (let i = 0; i < pixelCount; i++) {
        if (i % side === 0) {
            rows.push(0); // no filter
        }
        rows.push(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
        if (!opaque) {
            rows.push(rgba[4 * i + 3]);
        }
    }
    for (const byte of rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const n = rows.length;
    const zlib = [0x78, 1, 1, n & 255, n >> 8, ~n & 255, (~n >> 8) & 255, ...rows,
        ...bigEndian((b << 16) | a)];
    const png = [137, 80, 78, 71, 13, 10, 26, 10,
        ...chunk("IHDR", [...bigEndian(side), ...bigEndian(side), 8, opaque ? 2 : 6, 0, 0, 0]),
        ...chunk("IDAT", zlib), ...chunk("IEND", [])];
    return "data:image/png;base64," + btoa(String.fromCharCode(...png));
}

// The text's picture as a PNG data URL, read with decode's options.
export function toDataURL(text, options = {}) {
    return rgbaToDataURL(decode(text, options).rgba);
}
