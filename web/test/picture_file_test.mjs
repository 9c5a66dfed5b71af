// The worker's reading of picture files (web/picture_file.js), under Node:
// sizes from the headers of files libvips writes in every form the page
// reads, PNGs of every kind decoded to the pixels libvips decodes them to,
// and SVGs checked and sized.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import vm from 'node:vm';
import zlib from 'node:zlib';

const build = process.env.BUILD ?? 'build';
const out = join(build, 'web-test', 'files');
mkdirSync(out, { recursive: true });

const reader = vm.createContext({ TextDecoder, TextEncoder, Blob, DecompressionStream, Uint8Array, Math,
  Error });
// The PNG decoder as web/build.sh bundles it for the worker.
vm.runInContext(readFileSync(join(build, 'web', 'fast_png.js'), 'utf8'), reader);
vm.runInContext(`${readFileSync('web/picture_file.js', 'utf8')}
  this.api = { sniff, decodePng, checkSvg, PictureFault };`, reader);
const { sniff, decodePng, checkSvg } = reader.api;

const vips = (...args) => execFileSync('vips', args);
const file = (name) => join(out, name);
// A 45 x 23 picture with pixels of every opacity, and one without alpha.
vips('gaussnoise', file('noise.v'), '45', '23', '--mean', '128', '--sigma', '90');
vips('cast', file('noise.v'), file('grey.png'), 'uchar');
vips('invert', file('grey.png'), file('inverse.png'));
vips('linear', file('grey.png'), file('half.v'), '0.5', '0');
vips('cast', file('half.v'), file('half.png'), 'uchar');
// Bands joined to grey ones stay grey to libvips until told otherwise.
vips('bandjoin', `${file('grey.png')} ${file('half.png')} ${file('inverse.png')}`, file('rgb.v'));
vips('copy', file('rgb.v'), file('rgb.png'), '--interpretation', 'srgb');
vips('bandjoin', `${file('rgb.png')} ${file('inverse.png')}`, file('rgba.v'));
vips('copy', file('rgba.v'), file('rgba.png'), '--interpretation', 'srgb');

describe('sizes from the header', () => {
  const forms = [
    ['png', 'alpha.png', ''],
    ['jpeg', 'rgb.jpg', ''],
    ['gif', 'alpha.gif', ''],
    ['webp', 'lossy.webp', '[Q=50]'],
    ['webp', 'lossy-alpha.webp', '[Q=50]'],
    ['webp', 'lossless.webp', '[lossless]'],
    ['bmp', 'rgb.bmp', ''],
  ];
  for (const [form, name, options] of forms) {
    test(`${name}`, () => {
      const source = name.includes('alpha') || name.startsWith('lossless') ? 'rgba.png' : 'rgb.png';
      vips('copy', file(source), `${file(name)}${options}`);
      assert.deepEqual({ ...sniff(new Uint8Array(readFileSync(file(name)))) },
        { form, width: 45, height: 23 });
    });
  }
});

test('a GIF frame beyond its screen counts in its size', () => {
  // A 1 x 1 screen, a comment, and a 40000 x 3 frame at 5, 0.
  const gif = Uint8Array.from([...Buffer.from('GIF89a'), 1, 0, 1, 0, 0, 0, 0,
    0x21, 0xfe, 2, 0x68, 0x69, 0,
    0x2c, 5, 0, 0, 0, 0x40, 0x9c, 3, 0, 0, 2, 1, 0x44, 0, 0x3b]);
  assert.deepEqual({ ...sniff(gif) }, { form: 'gif', width: 40005, height: 3 });
});

describe('PNGs decoded as libvips decodes them', () => {
  // The pixels libvips decodes, as R G B A with 8 bits a sample.
  const expected = (png) => {
    const raw = file('expected.raw');
    vips('rawsave', png, raw);
    const header = (field) => execFileSync('vipsheader', ['-f', field, png], { encoding: 'utf8' }).trim();
    const bands = Number(header('bands'));
    const bytes = header('format').includes('USHORT') ? 2 : 1; // the high byte, stored second
    const data = readFileSync(raw);
    const pixels = Number(header('width')) * Number(header('height'));
    const rgba = new Uint8Array(4 * pixels);
    for (let i = 0; i < pixels; i++) {
      const sample = (band) => data[bytes * (bands * i + band) + bytes - 1];
      const colour = bands <= 2 ? [0, 0, 0] : [0, 1, 2];
      rgba.set([...colour.map(sample), bands === 2 || bands === 4 ? sample(bands - 1) : 255], 4 * i);
    }
    return rgba;
  };
  const kinds = [
    ['RGBA', 'rgba.png', ''],
    ['RGB', 'rgb.png', ''],
    ['grey', 'grey.png', ''],
    ['grey, 1 bit', 'grey1.png', '[bitdepth=1]'],
    ['grey, 2 bits', 'grey2.png', '[bitdepth=2]'],
    ['grey, 4 bits', 'grey4.png', '[bitdepth=4]'],
    ['palette with transparency', 'palette.png', '[palette]'],
    ['grey and alpha', 'grey-alpha.png', ''],
    ['palette of 4 bits with transparency', 'palette4.png', '[palette,bitdepth=4]'],
    ['interlaced', 'interlaced.png', '[interlace]'],
    ['interlaced palette', 'interlaced-palette.png', '[interlace,palette]'],
  ];
  vips('bandjoin', `${file('grey.png')} ${file('inverse.png')}`, file('grey-alpha.png'));
  for (const [name, png, options] of kinds) {
    test(name, async () => {
      const source = name.startsWith('grey') ? 'grey.png' : name === 'RGB' ? 'rgb.png' : 'rgba.png';
      if (png !== source) {
        vips('copy', file(source), `${file(png)}${options}`);
      }
      const decoded = await decodePng(new Uint8Array(readFileSync(file(png))));
      assert.deepEqual([decoded.width, decoded.height], [45, 23]);
      assert.deepEqual(decoded.rgba, expected(file(png)));
    });
  }

  test('16 bits a sample, keeping the high byte', async () => {
    vips('colourspace', file('rgba.png'), file('deep.png'), 'rgb16');
    vips('linear', file('deep.png'), file('deep-noisy.v'), '1', '77');
    vips('cast', file('deep-noisy.v'), file('deep.png'), 'ushort');
    const decoded = await decodePng(new Uint8Array(readFileSync(file('deep.png'))));
    assert.deepEqual(decoded.rgba, expected(file('deep.png')));
  });

  test('a grey PNG with a transparent grey', async () => {
    // grey.png with a tRNS chunk after its header making its first pixel's
    // grey transparent.
    const grey = readFileSync(file('grey.png'));
    const key = expected(file('grey.png'))[0];
    const chunk = Buffer.from([0, 0, 0, 2, ...Buffer.from('tRNS'), 0, key, 0, 0, 0, 0]);
    chunk.writeUInt32BE(zlib.crc32(chunk.subarray(4, 10)), 10);
    writeFileSync(file('keyed.png'), Buffer.concat([grey.subarray(0, 33), chunk, grey.subarray(33)]));
    const decoded = await decodePng(new Uint8Array(readFileSync(file('keyed.png'))));
    assert.equal(decoded.rgba[3], 0);
    assert.deepEqual(decoded.rgba, expected(file('keyed.png')));
  });

  test('an interlaced PNG of fewer than 8 bits a sample is left to the browser', async () => {
    vips('copy', file('grey.png'), `${file('interlaced1.png')}[interlace,bitdepth=1]`);
    assert.equal(await decodePng(new Uint8Array(readFileSync(file('interlaced1.png')))), null);
  });

  // A PNG written by libvips, its one IDAT chunk's inflated data changed.
  const withPixelData = (b, change) => {
    const at = Buffer.from(b).indexOf('IDAT') - 4;
    const length = new DataView(b.buffer).getUint32(at);
    const data = zlib.inflateSync(b.subarray(at + 8, at + 8 + length));
    change(data);
    const body = Buffer.concat([Buffer.from('IDAT'), zlib.deflateSync(data)]);
    const chunk = Buffer.alloc(body.length + 8);
    chunk.writeUInt32BE(body.length - 4);
    body.copy(chunk, 4);
    chunk.writeUInt32BE(zlib.crc32(body), body.length + 4);
    return new Uint8Array(Buffer.concat([b.subarray(0, at), chunk, b.subarray(at + 12 + length)]));
  };
  const faults = [
    ['pixel data cut short', (b) => b.subarray(0, b.length - 40), /ends|damaged/],
    ['too many pixels for its header', null, /longer than its size says/],
    ['a colour type PNG has not', (b) => b.map((byte, i) => (i === 25 ? 5 : byte)), /not one of PNG's/],
    ['a row filter PNG has not', (b) => withPixelData(b, (data) => { data[0] = 7; }), /damaged/],
  ];
  for (const [name, damage, message] of faults) {
    test(`refuses ${name}`, async () => {
      let bytes = new Uint8Array(readFileSync(file('rgba.png')));
      if (damage) {
        bytes = damage(bytes);
      } else {
        // The header says one row fewer than the data holds.
        bytes = new Uint8Array(bytes);
        new DataView(bytes.buffer).setUint32(20, 22);
      }
      await assert.rejects(decodePng(bytes), message);
    });
  }
});

describe('SVGs checked and sized', () => {
  const svg = (attributes, body = '') =>
    `<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" ${attributes}>${body}</svg>`;
  const nested = (pairs) => Array.from({ length: pairs }, (_, i) =>
    `<g id="a${i + 1}"><use href="#a${i}"/><use xlink:href="#a${i}"/></g>`).join('');
  const cases = [
    ['its own size in pixels', svg('width="120" height="40px"'), { width: 120, height: 40 }],
    ['no size', svg('viewBox="0 0 10 10"'), { width: 32, height: 32 }],
    ['a size in per cent', svg('width="100%" height="50%"'), { width: 32, height: 32 }],
    ['a few nested <use>', svg('', `<rect id="a0"/>${nested(10)}`), { width: 32, height: 32 }],
    ['39 nested <use> pairs', svg('', `<rect id="a0"/>${nested(39)}`), /expand to more than/],
    ['a <use> of itself', svg('', '<g id="a"><use href="#a"/></g>'), /refer to themselves/],
    ['a large size, drawn smaller', svg('width="10000" height="5000"'), { width: 1024, height: 512 }],
  ];
  for (const [name, source, expected] of cases) {
    test(name, () => {
      if (expected instanceof RegExp) {
        assert.throws(() => checkSvg(source), expected);
        return;
      }
      const checked = checkSvg(source);
      assert.deepEqual([checked.width, checked.height], [expected.width, expected.height]);
      const root = /<svg[^>]*>/.exec(checked.source)[0];
      assert.equal(root.match(/ width=/g).length, 1);
      assert.match(root, new RegExp(`width="${expected.width}" height="${expected.height}"`));
      assert.ok(checked.source.startsWith('<?xml version="1.0"?>\n<svg xmlns='));
    });
  }
});
