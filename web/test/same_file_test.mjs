// The page gives the text picturetext gives for the same file, for files a
// reader must undo before fitting: EXIF orientations 1 to 8, a Display P3
// profile, CMYK, WebP and a photo far larger than 32 x 32
// (tests/cli/same_file_pictures.sh writes them). The browser turns them
// upright; their colours go through the readers' own conversion to sRGB,
// compiled to WebAssembly, a CMYK JPEG decoded by the same libjpeg-turbo.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openPage, settle } from './browser.mjs';

const build = process.env.BUILD ?? 'build';
const out = join(build, 'web-test');
const pictures = join(out, 'same-file');
execFileSync('bash', ['tests/cli/same_file_pictures.sh', pictures]);
const names = readFileSync(join(pictures, 'pictures.txt'), 'utf8').trim().split('\n');
const picturetext = (...args) => execFileSync(join(build, 'picturetext'), args, { encoding: 'latin1' })
  .replace(/\n$/, '');

// The fitted picture picturetext reads from a file, as lines "R G B".
function fittedByCli(file) {
  const png = join(out, 'same-file-fitted.png');
  const raw = join(out, 'same-file-fitted.rgb');
  execFileSync(join(build, 'picturetext'), ['png', '--scale', '1', '-o', png, file]);
  execFileSync('vips', ['rawsave', png, raw]);
  const bytes = readFileSync(raw);
  return Array.from({ length: 1024 }, (_, i) => `${bytes[3 * i]} ${bytes[3 * i + 1]} ${bytes[3 * i + 2]}`);
}

let session;
let page;
// Whether the worker has fetched the colour module yet, and whether a file
// read so far needed it: one with a profile or in CMYK.
let colourFetched = false;
let colourNeeded = false;
const needsColour = (name) => name === 'display-p3.png' || name.startsWith('cmyk');
before(async () => {
  session = await openPage({ site: join(build, 'web'), modules: out });
  page = session.page;
  page.on('request', (request) => {
    colourFetched ||= request.url().endsWith('/colour.wasm');
  });
  // 310 characters at most: what picturetext gives a picture of many colours.
  await page.evaluate(() => {
    document.getElementById('mode-length').checked = true;
    document.getElementById('length').value = 310;
    document.getElementById('length-number').value = 310;
  });
});
after(async () => {
  await session?.close();
});

describe('the same file, the same text', () => {
  for (const name of names) {
    test(name, async () => {
      const file = join(pictures, name);
      const input = await page.$('#file');
      await settle(page, () => input.uploadFile(file));
      colourNeeded ||= needsColour(name);
      assert.equal(colourFetched, colourNeeded, 'the colour module is fetched only once a file needs it');
      const shown = await page.$eval('#text', (element) => element.value);
      const fitted = await page.evaluate(() => {
        const data = document.getElementById('original').getContext('2d').getImageData(0, 0, 32, 32).data;
        return Array.from({ length: 1024 }, (_, i) => `${data[4 * i]} ${data[4 * i + 1]} ${data[4 * i + 2]}`);
      });
      // The fitted pixels first: a fault there says more than a text.
      const expected = fittedByCli(file);
      const worst = Math.max(...fitted.flatMap((line, i) => line.split(' ')
        .map((channel, c) => Math.abs(Number(channel) - Number(expected[i].split(' ')[c])))));
      assert.equal(worst, 0, `a fitted channel differs by ${worst} from picturetext's`);
      assert.equal(shown, picturetext('encode', file));
    });
  }
});

test('the page logged no error', () => {
  assert.deepEqual(session.problems, []);
});
