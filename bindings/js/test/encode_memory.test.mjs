// The WebAssembly encoder after a picture too large for its memory: the
// failure is named as the library's other faults are, and the module goes
// on encoding as a fresh one does, without its memory growing per failure.
import assert from "node:assert/strict";
import { test } from "node:test";
import { encode, memoryBytes } from "../encode.js";
import { encode as freshEncode } from "../encode.js?fresh";
import createLibrary from "../encode_wasm.js";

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

// The library's own allocations failing, not the glue's: with the memory
// grown to its limit and every byte taken, an encode comes back as the
// library's no_memory status (an abort would throw here and leave the
// module unusable), and encodes again once the memory is given back.
test("the library's failed allocation comes back as its status, not an abort", async () => {
    const lib = await createLibrary();
    const [rgb, text, length, where] = [3072, 311, 4, 4].map((size) => lib._malloc(size));
    lib.HEAPU8.set(goodPicture(32, 32).filter((_, i) => i % 4 !== 3), rgb);
    const run = () => lib._picturetext_encode_plain(rgb, 64, 0, 0, 0, 0, text, 311, length, 0, 0,
        where);
    const statusName = (status) => {
        const name = lib._picturetext_status_name(status);
        return String.fromCharCode(...lib.HEAPU8.subarray(name, lib.HEAPU8.indexOf(0, name)));
    };
    const textNow = () => String.fromCharCode(
        ...lib.HEAPU8.subarray(text, text + new DataView(lib.HEAPU8.buffer).getUint32(length, true)));
    assert.equal(run(), 0);
    const first = textNow();

    // Growing the memory only reserves it: the pages are never written.
    const taken = [];
    for (let size = 1 << 26; size >= 8; size >>= 1) {
        for (let pointer; (pointer = lib._malloc(size)) !== 0;) {
            taken.push(pointer);
        }
    }
    assert.equal(statusName(run()), "no_memory");
    taken.forEach((pointer) => lib._free(pointer));
    assert.equal(run(), 0);
    assert.equal(textNow(), first);
});
