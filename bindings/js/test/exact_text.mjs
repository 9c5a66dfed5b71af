// The command line the package is checked against, and the exact texts it
// gives for pictures made here. PICTURETEXT names it (by default
// build/picturetext).
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const cli = process.env.PICTURETEXT
    ?? fileURLToPath(new URL("../../../build/picturetext", import.meta.url));

// What the command line writes for `args`, less its last line end.
export const picturetext = (...args) => execFileSync(cli, args, { encoding: "latin1" }).replace(/\n$/, "");

// The exact text of a picture given as a colour for each pixel, written as
// `name`.ppm in `folder` on the way.
export function textOf(folder, name, colourAt) {
    const pixels = Buffer.alloc(32 * 32 * 3);
    for (let i = 0; i < 32 * 32; i++) {
        pixels.set(colourAt(i % 32, Math.floor(i / 32)), 3 * i);
    }
    const file = join(folder, `${name}.ppm`);
    writeFileSync(file, Buffer.concat([Buffer.from("P6\n32 32\n255\n"), pixels]));
    return picturetext("encode", "--exact", file);
}
