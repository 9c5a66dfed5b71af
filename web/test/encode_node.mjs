// The web page's codec module under Node, used like encoder/encode_raw: 3072
// bytes of raw RGB on standard input, the text within MAX_LENGTH on standard
// output. The matrix compares the two, so the page chooses the same text as
// the native build.
//
//     node --no-experimental-fetch web/test/encode_node.mjs SITE MAX_LENGTH [EFFORT] < picture.rgb
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const [site, maxLength, effort = '5'] = process.argv.slice(2);
const createCodec = createRequire(import.meta.url)(resolve(site, 'codec.js'));
const codec = await createCodec();
const picture = readFileSync(0);
if (picture.length !== 3072) {
  process.stderr.write('encode_node: standard input is not 3072 bytes\n');
  process.exit(1);
}
const input = codec._malloc(picture.length);
const output = codec._malloc(picture.length);
const capacity = codec._textCapacity();
const text = codec._malloc(capacity);
const outcome = codec._malloc(16);
codec.HEAPU8.set(picture, input);
const length = codec._encodeWithin(input, Number(maxLength), Number(effort), text, capacity,
  output, outcome);
const bytes = length < 0 ? Buffer.alloc(0) : Buffer.from(codec.HEAPU8.subarray(text, text + length));
process.stdout.write(Buffer.concat([bytes, Buffer.from('\n')]));
