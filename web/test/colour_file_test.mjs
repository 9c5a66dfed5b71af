// The worker's reading of a file's colours (web/colour_file.js), under Node:
// the profile found in the bytes of PNG, JPEG and WebP files libvips writes
// is the one libvips embedded, and a picture turned by an EXIF orientation
// stands as libvips' autorot stands it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import vm from 'node:vm';

const build = process.env.BUILD ?? 'build';
const out = join(build, 'web-test', 'colour-files');
mkdirSync(out, { recursive: true });

const reader = vm.createContext({ TextDecoder, TextEncoder, Blob, DecompressionStream, Uint8Array,
  DataView, Math, Error });
vm.runInContext(`${readFileSync('web/picture_file.js', 'utf8')}
  ${readFileSync('web/colour_file.js', 'utf8')}
  this.api = { colourFacts, upright };`, reader);
const { colourFacts, upright } = reader.api;

const vips = (...args) => execFileSync('vips', args);
const file = (name) => join(out, name);
const bytesOf = (name) => new Uint8Array(readFileSync(file(name)));

// A 7 x 5 picture in which every pixel differs.
vips('xyz', file('xy.v'), '7', '5');
vips('linear', file('xy.v'), file('scaled.v'), '30 40', '10 20');
vips('bandjoin_const', file('scaled.v'), file('three.v'), '90');
vips('cast', file('three.v'), file('small.v'), 'uchar');
vips('copy', file('small.v'), file('small.png'), '--interpretation', 'srgb');

describe('the profile a file carries', () => {
  // Display P3 from libvips, and libvips' CMYK profile, large enough that
  // a JPEG carries it in many APP2 segments.
  vips('icc_export', file('small.png'), file('p3.png'), '--output-profile', 'p3');
  vips('icc_export', file('small.png'), file('cmyk.jpg'), '--output-profile', 'cmyk');
  const embedded = (name) => new Uint8Array(execFileSync('exiftool', ['-b', '-icc_profile', file(name)]));
  const cases = [
    ['png', 'p3.png', 3, null],
    ['webp', 'p3.webp', 3, () => vips('copy', file('p3.png'), file('p3.webp'))],
    ['jpeg', 'p3.jpg', 3, () => vips('copy', file('p3.png'), file('p3.jpg'))],
    ['jpeg', 'cmyk.jpg', 4, null],
  ];
  for (const [form, name, colours, make] of cases) {
    test(name, async () => {
      make?.();
      const facts = await colourFacts(form, bytesOf(name));
      const profile = embedded(name);
      assert.ok(profile.length > 100);
      assert.equal(facts.colours, colours);
      assert.deepEqual([...facts.profile], [...profile]);
    });
  }
  test('none in an untagged file', async () => {
    vips('copy', file('small.png'), file('plain.jpg'));
    for (const [form, name] of [['png', 'small.png'], ['jpeg', 'plain.jpg']]) {
      assert.equal((await colourFacts(form, bytesOf(name))).profile, null);
    }
  });
});

describe('turned upright as libvips turns it', () => {
  for (let orientation = 1; orientation <= 8; orientation++) {
    test(`orientation ${orientation}`, async () => {
      const name = `turned-${orientation}.jpg`;
      vips('copy', file('small.png'), file(name));
      execFileSync('exiftool', ['-q', '-n', '-overwrite_original', `-Orientation=${orientation}`,
        file(name)]);
      assert.equal((await colourFacts('jpeg', bytesOf(name))).orientation, orientation);
      vips('autorot', file(name), file('stood.v'));
      vips('rawsave', file('stood.v'), file('stood.raw'));
      const stood = readFileSync(file('stood.raw'));
      vips('rawsave', file(name), file('stored.raw'));
      const stored = readFileSync(file('stored.raw'));
      const rgba = new Uint8Array(stored.length / 3 * 4);
      for (let i = 0; i < stored.length / 3; i++) {
        rgba.set([...stored.subarray(3 * i, 3 * i + 3), 255], 4 * i);
      }
      const turned = upright({ width: 7, height: 5, rgba }, orientation);
      const header = (field) => Number(execFileSync('vipsheader', ['-f', field, file('stood.v')]));
      assert.deepEqual([turned.width, turned.height], [header('width'), header('height')]);
      assert.deepEqual([...turned.rgba.filter((_, i) => i % 4 !== 3)], [...stood]);
    });
  }
});
