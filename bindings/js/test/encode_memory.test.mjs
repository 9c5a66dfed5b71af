// The WebAssembly encoder after a picture too large for its memory: the
// failure is named as the library's other faults are, and the module goes
// on encoding as a fresh one does, without its memory growing per failure.
import assert from "node:assert/strict";
import { test } from "node:test";
import { encode, memoryBytes } from "../encode.js";
import { encode as freshEncode } from "../encode.js?fresh";

// Large enough that the module's memory must grow for it, and varied
// enough that the search has work to do.
function goodPicture(width, height) {
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        const x = i % width;
        const y = Math.floor(i / width);
        rgba.set([(x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255, 255], 4 * i);
    }
    return rgba;
}

test("a picture beyond the memory fails as no_memory, and the next encode still works", async () => {
    const [width, height] = [1500, 1000];
    const good = goodPicture(width, height);
    const first = await encode(good, width, height, { maxLength: 64 });
    const grown = await memoryBytes();
    assert.ok(grown >= good.length, `memory ${grown} bytes holds the picture`);

    // Its copy alone is more than the module's 2 GiB can grow to. The array
    // is never written, so the test process does not fill it.
    const hugeWidth = 2 ** 29 + 1;
    const huge = new Uint8Array(hugeWidth * 4);
    for (let attempt = 0; attempt < 2; attempt++) {
        await assert.rejects(encode(huge, hugeWidth, 1), (error) => {
            assert.equal(error.constructor, Error);
            assert.equal(error.fault, "no_memory");
            assert.match(error.message,
                new RegExp(`^not enough memory for a ${hugeWidth} x 1 picture \\(\\d+ bytes\\)$`));
            return true;
        });
    }

    const after = await encode(good, width, height, { maxLength: 64 });
    assert.equal(after, first);
    assert.equal(after, await freshEncode(good, width, height, { maxLength: 64 }));
    assert.ok(await memoryBytes() <= grown,
        `memory ${await memoryBytes()} bytes after the failures, ${grown} before`);
});
