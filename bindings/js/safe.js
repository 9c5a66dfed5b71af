// The safe form (docs/format.md): a text's code stream spelt in 88
// characters that need no escaping in markup, JSON or source literals, with
// whether its black pixels are clear, and a two-character check. Here to
// read it without the library, as it reads it.

export const alphabet =
    "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
const base = 88;
const plainBase = 96;
const digitZero = 0x20;
const checkModulus = 7741;
const checkLength = 2;
// Chunks of digits whose values stay exact in a double: 88^8 and 96^7 are
// below 2^53, and a BigInt divided by a chunk's worth costs as one digit.
const safeChunk = 8;
const plainChunk = 7;

// The safe length of a plain text of `length` (>= 1) characters. The
// quotient is never within 3.7e-6 of a whole number for any text's length,
// so a double's ceiling is exact.
export function safeLength(length) {
    return Math.ceil((Math.log(2) + length * Math.log(plainBase)) / Math.log(base)) + checkLength;
}

// The plain length a safe length stands for, or null.
export function plainLength(length) {
    if (length <= checkLength) {
        return null;
    }
    const around = Math.floor((length - checkLength) * Math.log(base) / Math.log(plainBase));
    for (let n = Math.max(1, around - 1); n <= around + 1; n++) {
        if (safeLength(n) === length) {
            return n;
        }
    }
    return null;
}

const inAlphabet = (c) => alphabet.includes(c) && c.length === 1;

// The offset of the first character outside the alphabet, or -1.
function firstOutside(text) {
    for (let i = 0; i < text.length; i++) {
        if (!inAlphabet(text[i])) {
            return i;
        }
    }
    return -1;
}

// Whether the reading rule takes `text` for the safe form.
export function looksSafe(text) {
    return plainLength(text.length) !== null && firstOutside(text) < 0;
}

// The weight of data digit i: never 0 modulo the prime, never 1 (the first
// check digit's), never a neighbour's.
const weight = (i) => (i % (checkModulus - 2)) + 2;

// Digits (numbers), most significant first, as a BigInt.
function valueOf(digits, radix, chunk) {
    let value = 0n;
    const head = digits.length % chunk || chunk;
    for (let i = 0, size = head; i < digits.length; i += size, size = chunk) {
        let part = 0;
        for (let k = i; k < i + size; k++) {
            part = part * radix + digits[k];
        }
        value = value * BigInt(radix ** size) + BigInt(part);
    }
    return value;
}

// Exactly `count` digits of `value`, most significant first; null when it
// needs more.
function digitsOf(value, radix, chunk, count) {
    const digits = new Array(count).fill(0);
    const divisor = BigInt(radix ** chunk);
    for (let next = count; value > 0n || next > 0;) {
        let part = Number(value % divisor);
        value /= divisor;
        for (let k = 0; k < chunk; k++, part = Math.floor(part / radix)) {
            if (next === 0) {
                if (part % radix !== 0) {
                    return null;
                }
            } else {
                digits[--next] = part % radix;
            }
        }
        if (next === 0 && value > 0n) {
            return null;
        }
    }
    return digits;
}

// The safe form of a plain text, declaring black pixels clear when `clear`.
export function safeOf(plain, clear = false) {
    const digits = [...plain].map((c) => c.charCodeAt(0) - digitZero);
    const value = 2n * valueOf(digits, plainBase, plainChunk) + (clear ? 1n : 0n);
    const data = digitsOf(value, base, safeChunk, safeLength(plain.length) - checkLength);
    const sum = data.reduce((s, d, i) => (s + weight(i) * d) % checkModulus, 0);
    const check = (checkModulus - sum) % checkModulus;
    return data.map((d) => alphabet[d]).join("") + alphabet[check % base] +
        alphabet[Math.floor(check / base)];
}

// The plain text and declaration a text that looks safe spells:
// {plain, clear}, or {fault, where, message} as the library words them.
export function plainOf(text) {
    const dataLength = text.length - checkLength;
    const digits = [...text].map((c) => alphabet.indexOf(c));
    const stored = digits[dataLength] + base * digits[dataLength + 1];
    let sum = stored;
    for (let i = 0; i < dataLength; i++) {
        sum = (sum + weight(i) * digits[i]) % checkModulus;
    }
    if (sum !== 0 || stored >= checkModulus) {
        return { fault: "bad_check", where: dataLength,
            message: `safe text: the check at offset ${dataLength} does not match: a character is wrong, missing or out of place` };
    }
    const value = valueOf(digits.slice(0, dataLength), base, safeChunk);
    const length = plainLength(text.length);
    const plain = digitsOf(value >> 1n, plainBase, plainChunk, length);
    if (plain === null) {
        return { fault: "too_large", where: length,
            message: `safe text: spells a number beyond every text of ${length} characters` };
    }
    return { plain: String.fromCharCode(...plain.map((d) => d + digitZero)),
        clear: (value & 1n) === 1n };
}

// Why a text told to be safe is not, as the library words it; `byteAt`
// names a character by the first byte a file would hold for it.
export function notSafe(text, byteAt) {
    const i = firstOutside(text);
    if (i >= 0) {
        const hex = byteAt(text, i).toString(16).toUpperCase().padStart(2, "0");
        return { fault: "not_safe", where: i,
            message: `safe text: character 0x${hex} at offset ${i} is not in the safe form` };
    }
    return { fault: "not_safe", where: text.length,
        message: `safe text: no safe text has ${text.length} characters` };
}
