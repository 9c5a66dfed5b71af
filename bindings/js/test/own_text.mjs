// The program's own text, read from the C++ literal it is compiled from, so
// that the tests and the benchmark never hold a copy of it.
import { readFileSync } from "node:fs";

const header = new URL("../../../picture/picture_text.h", import.meta.url);

// The literal's pieces, joined; the escapes are the ones the header uses
// (octal, \" and \\).
export function ownText() {
    const source = readFileSync(header, "latin1");
    const start = source.indexOf("pictureText[] =");
    // The text holds semicolons of its own; the declaration ends at one
    // that closes a line.
    const declaration = source.slice(start, source.indexOf(";\n", start));
    const pieces = declaration.match(/"(?:[^"\\]|\\.)*"/g);
    if (!pieces) {
        throw new Error(`no pictureText literal in ${header.pathname}`);
    }
    return pieces
        .map((piece) => piece.slice(1, -1).replace(/\\([0-7]{1,3}|.)/g, (_, escape) =>
            /[0-7]/.test(escape) ? String.fromCharCode(parseInt(escape, 8)) : escape))
        .join("");
}
