// The page's WebAssembly under Node, called through the library's C
// interface as the worker calls it: the tests' and the matrix's way to ask
// what the page must give, without a browser.
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const fits = { contain: 0, cover: 1, stretch: 2 };

export async function loadCodec(site) {
  const codec = await createRequire(import.meta.url)(resolve(site, 'codec.js'))();
  const capacity = codec._textCapacity();
  const text = codec._malloc(capacity);
  const rgb = codec._malloc(32 * 32 * 3);
  const options = codec._malloc(32); // as web/codec_api.cpp lays it out
  const result = codec._malloc(24);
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
      codec._picturetext_default_options(options);
      codec.HEAPU32[options >> 2] = maxLength;
      codec.HEAP32[(options + 20) >> 2] = effort;
      codec.HEAP32[(options + 24) >> 2] = 1;
      if (codec._picturetext_encode(rgb, options, text, capacity, result) !== 0) {
        return null;
      }
      return Buffer.from(codec.HEAPU8.subarray(text, text + codec.HEAPU32[result >> 2]));
    },
  };
}
