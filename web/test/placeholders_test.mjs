// examples/placeholders in Debian's Chromium: manifest.py codes a folder of
// pictures, and the page draws each text's picture (the same pixels as
// `picturetext decode`) before its picture arrives, then the picture over it.
// Needs build/ (picturetext), build/python (the Python package) and
// puppeteer-core in build/web-test, as web/test/run.sh and make web-test give.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { after, test } from 'node:test';
import { launch } from './browser.mjs';

const build = resolve(process.env.BUILD ?? 'build');
const root = resolve('.');
const folder = join(build, 'web-test', 'placeholders');
rmSync(folder, { recursive: true, force: true });
mkdirSync(folder, { recursive: true });

// Pictures of five shapes and kinds: a wide JPEG, a transparent icon, a tall
// PNG, an SVG and a JPEG stored wide that shows tall (EXIF orientation 6),
// each read as picturetext reads it.
const icon = '/usr/share/icons/Tango/32x32/apps/internet-web-browser.png';
copyFileSync(icon, join(folder, 'icon.png'));
execFileSync('vips', ['resize', icon, join(folder, 'wide.jpg'), '4', '--vscale', '3']);
execFileSync('vips', ['resize', icon, join(folder, 'tall.png'), '2', '--vscale', '5']);
writeFileSync(join(folder, 'drawing.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="90" ' +
  'height="30"><rect width="90" height="30" fill="#2060c0"/><circle cx="15" cy="15" r="12" ' +
  'fill="#f0c020"/></svg>');
execFileSync('vips', ['resize', icon, join(folder, 'turned.jpg'), '3', '--vscale', '2']);
execFileSync('exiftool', ['-q', '-n', '-overwrite_original', '-Orientation=6', join(folder, 'turned.jpg')]);
writeFileSync(join(folder, 'notes.txt'), 'not a picture\n');
execFileSync('/usr/bin/python3', ['examples/placeholders/manifest.py', folder, '--max-length', '80'], {
  env: { ...process.env, PYTHONPATH: join(build, 'python') },
});
const manifest = JSON.parse(readFileSync(join(folder, 'placeholders.json'), 'utf8'));

// The page and everything it asks for come from the work tree through the
// browser's request interception: no server, and the pictures themselves
// are held back until the test lets them through.
const origin = 'http://placeholders.test';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json',
  '.jpg': 'image/jpeg', '.png': 'image/png', '.svg': 'image/svg+xml' };
const browser = await launch(join(build, 'web-test'));
after(() => browser.close());
const page = await browser.newPage();
// Every figure on the screen at once, so that each can be hit at its centre.
await page.setViewport({ width: 1300, height: 1000 });
const problems = [];
page.on('pageerror', (error) => problems.push(String(error)));
const heldBack = [];
await page.setRequestInterception(true);
page.on('request', (request) => {
  const path = join(root, new URL(request.url()).pathname);
  const respond = () => {
    try {
      request.respond({ contentType: types[extname(path)], body: readFileSync(path) });
    } catch {
      request.respond({ status: 404, body: '' });
    }
  };
  path.startsWith(folder) && request.resourceType() === 'image' ? heldBack.push(respond) : respond();
});
const folderUrl = `${origin}/${folder.slice(root.length + 1)}/placeholders.json`;
await page.goto(`${origin}/examples/placeholders/index.html?manifest=${encodeURIComponent(folderUrl)}`);

// Each figure's placeholder and picture, as the page shows them.
const figures = () => page.$$eval('figure', (all) => all.map((figure) => {
  const element = figure.querySelector('picture-text');
  const placeholder = element.shadowRoot.querySelector('img');
  const picture = figure.querySelector(':scope > img');
  const box = figure.getBoundingClientRect();
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 32;
  const context = canvas.getContext('2d');
  context.drawImage(placeholder, 0, 0);
  const { data } = context.getImageData(0, 0, 32, 32);
  const pixels = [];
  for (let i = 0; i < data.length; i += 4) {
    pixels.push(`${data[i]} ${data[i + 1]} ${data[i + 2]}`);
  }
  return {
    ratio: box.width / box.height,
    placeholder: { hidden: element.hidden, pixels },
    picture: {
      opacity: getComputedStyle(picture).opacity,
      loaded: picture.complete && picture.naturalWidth > 0,
      onTop: document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === picture,
    },
  };
}));

test('manifest.py codes every picture in the folder as picturetext does, in name order', () => {
  assert.deepEqual(manifest.pictures.map(({ src }) => src),
    ['drawing.svg', 'icon.png', 'tall.png', 'turned.jpg', 'wide.jpg']);
  assert.deepEqual(manifest.pictures.map(({ width, height }) => [width, height]),
    [[90, 30], [32, 32], [64, 160], [64, 96], [128, 96]]);
  for (const { src, text } of manifest.pictures) {
    const expected = execFileSync(join(build, 'picturetext'), ['encode', '--max-length', '80',
      '--fit', 'stretch', '--background', 'white', join(folder, src)], { encoding: 'latin1' });
    assert.equal(text, expected.replace(/\n$/, ''), src);
  }
});

test('the placeholders show the texts\' pictures before the pictures arrive', async () => {
  await page.waitForFunction(() => document.querySelectorAll('figure').length === 5 &&
    [...document.querySelectorAll('picture-text')].every((element) =>
      element.shadowRoot.querySelector('img').naturalWidth === 32));
  while (heldBack.length < 5) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const shown = await figures();
  shown.forEach(({ ratio, placeholder, picture }, i) => {
    const { text, width, height } = manifest.pictures[i];
    const listing = execFileSync(join(build, 'picturetext'), ['decode'], { input: text, encoding: 'latin1' });
    assert.deepEqual(placeholder.pixels, listing.trimEnd().split('\n'), manifest.pictures[i].src);
    assert.equal(placeholder.hidden, false);
    assert.ok(Math.abs(ratio - width / height) < 0.02, `${ratio} for ${width} x ${height}`);
    assert.deepEqual(picture, { opacity: '0', loaded: false, onTop: true });
  });
});

test('each picture shows over its placeholder once it loads', async () => {
  heldBack.splice(0).forEach((respond) => respond());
  await page.waitForFunction(() => [...document.querySelectorAll('picture-text')].every((element) =>
    element.hidden));
  (await figures()).forEach(({ placeholder, picture }, i) => {
    assert.deepEqual(picture, { opacity: '1', loaded: true, onTop: true }, manifest.pictures[i].src);
    assert.equal(placeholder.hidden, true);
  });
  assert.deepEqual(problems, []);
});
