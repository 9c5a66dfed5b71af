// What text an input holds, by the rule every front end applies (the
// library's picturetext_read_text, here for the decoder, which has no
// library to ask; tests/data/front_ends.json holds both to the same
// answers): the input less one line end (LF, or CRLF as Windows writes it)
// when that is a text; else, when the input is C string literals with only
// white space around and between them, as `picturetext encode --cxx` writes
// them, their contents when those are a text. Either may be in the safe form
// (safe.js): told nothing, a text of a safe length in the safe alphabet is.
import { looksSafe, notSafe, plainOf } from "./safe.js";

const maxOctalDigits = 3;
const isSpace = (c) => c === " " || c === "\t" || c === "\n" || c === "\r";
const isOctal = (c) => c >= "0" && c <= "7";
// The escapes that can stand for a text's characters, besides octal.
const simpleEscapes = "\"\\'?";

// The input less one line end.
export function plainText(input) {
    return input.endsWith("\r\n") ? input.slice(0, -2)
        : input.endsWith("\n") ? input.slice(0, -1) : input;
}

// One literal's contents from `source[start]`, its opening quote, and the
// index past its closing quote; null when it is not one.
function literalAt(source, start) {
    let contents = "";
    for (let i = start + 1; i < source.length; i++) {
        let c = source[i];
        if (c === '"') {
            return { contents, end: i + 1 };
        }
        if (c === "\n") {
            return null;
        }
        if (c === "\\") {
            c = source[++i];
            if (isOctal(c)) {
                let digits = "";
                while (digits.length < maxOctalDigits && isOctal(source[i])) {
                    digits += source[i++];
                }
                i--;
                const value = parseInt(digits, 8);
                if (value > 0xff) {
                    return null;
                }
                c = String.fromCharCode(value);
            } else if (c === undefined || !simpleEscapes.includes(c)) {
                return null;
            }
        }
        contents += c;
    }
    return null;
}

// The contents of one or more literals with only white space around and
// between them; null for anything else.
function literalContents(source) {
    let contents = null;
    for (let i = 0; ;) {
        while (i < source.length && isSpace(source[i])) {
            i++;
        }
        if (i === source.length) {
            return contents;
        }
        const literal = source[i] === '"' ? literalAt(source, i) : null;
        if (literal === null) {
            return null;
        }
        contents = (contents ?? "") + literal.contents;
        i = literal.end;
    }
}

// A safe text read: the fault of its form, or what `read` makes of the plain
// text it spells (null with `plain` when that is no text).
function readSafe(text, read) {
    const spelt = plainOf(text);
    return spelt.fault ? spelt : { value: read(spelt.plain), plain: spelt.plain, clear: spelt.clear };
}

// What `read` makes of the text `input` holds in `form` ("auto", "plain" or
// "safe"): {value, clear}, or a safe form's {fault, where, message}, or
// {value: null, plain} for a safe text of no plain text; null when it holds
// none. `read` gives null for a string that is no text as it stands;
// `byteAt` names a character for a fault.
export function readText(input, read, form = "auto", byteAt = null) {
    const stands = plainText(input);
    if (form !== "plain" && looksSafe(stands)) {
        return readSafe(stands, read);
    }
    if (form !== "safe") {
        const value = read(stands);
        if (value !== null) {
            return { value, clear: false };
        }
    }
    const contents = literalContents(input);
    if (form !== "plain" && contents !== null && looksSafe(contents)) {
        return readSafe(contents, read);
    }
    if (form === "safe") {
        return notSafe(stands, byteAt);
    }
    const value = contents !== null ? read(contents) : null;
    return value !== null ? { value, clear: false } : null;
}
