// What text an input holds, by the rule every front end applies (the
// library's picturetext_read_text, here for the decoder, which has no
// library to ask; tests/data/front_ends.json holds both to the same
// answers): the input less one line end (LF, or CRLF as Windows writes it)
// when that is a text; else, when the input is C string literals with only
// white space around and between them, as `picturetext encode --cxx` writes
// them, their contents when those are a text.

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

// What `read` makes of the text `input` holds, or null when it holds none;
// `read` gives null for a string that is no text as it stands.
export function readText(input, read) {
    const plain = read(plainText(input));
    if (plain !== null) {
        return plain;
    }
    const contents = literalContents(input);
    return contents !== null ? read(contents) : null;
}
