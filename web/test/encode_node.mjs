// The web page's codec module under Node, used like bench/encode_raw: 3072
// bytes of raw RGB on standard input, the text within MAX_LENGTH on standard
// output. The matrix compares the two, so the page chooses the same text as
// the native build.
//
//     node --no-experimental-fetch web/test/encode_node.mjs SITE MAX_LENGTH [EFFORT] < picture.rgb
import { readFileSync } from 'node:fs';
import { loadCodec } from './codec_node.mjs';

const [site, maxLength, effort = '5'] = process.argv.slice(2);
const codec = await loadCodec(site);
const picture = readFileSync(0);
if (picture.length !== 3072) {
  process.stderr.write('encode_node: standard input is not 3072 bytes\n');
  process.exit(1);
}
const text = codec.encode(picture, Number(maxLength), Number(effort)) ?? Buffer.alloc(0);
process.stdout.write(Buffer.concat([text, Buffer.from('\n')]));
