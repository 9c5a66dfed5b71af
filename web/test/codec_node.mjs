// The page's WebAssembly under Node, called through the library's C
// interface as the worker calls it: the tests' and the matrix's way to ask
// what the page must give, without a browser.
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const fits = { contain: 0, cover: 1, stretch: 2 };

export async function loadCodec(site) {
  const codec = await createRequire(import.meta.url)(resolve(site, 'codec.js'))();
  const capacity = codec._picturetext_max_text_length() + 1;
  const text = codec._malloc(capacity);
  const rgb = codec._malloc(32 * 32 * 3);
  const word = codec._malloc(4);
  return {
    // Fits R G B (A) pixels; `background` is 0xRRGGBB or 'auto'.
    fit(pixels, width, height, channels, fit, background) {
      const input = codec._malloc(pixels.length);
      codec.HEAPU8.set(pixels, input);
      const status = codec._picturetext_fit(input, width, height, channels, fits[fit],
        background === 'auto' ? -1 : background, rgb, word);
      codec._free(input);
      if (status !== 0) {
        throw new Error(`picturetext_fit: status ${status}`);
      }
      return { rgb: codec.HEAPU8.slice(rgb, rgb + 3072), background: codec.HEAP32[word >> 2] };
    },
    // The text within `maxLength` characters (0: picturetext's default), as
    // bytes; null when none.
    encode(picture, maxLength, effort) {
      codec.HEAPU8.set(picture, rgb);
      if (codec._picturetext_encode_plain(rgb, maxLength, 0, 0, effort, 1, text, capacity, word, 0, 0,
        0) !== 0) {
        return null;
      }
      return Buffer.from(codec.HEAPU8.subarray(text, text + codec.HEAPU32[word >> 2]));
    },
  };
}
