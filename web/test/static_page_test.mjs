// examples/static-page in Debian's Chromium with JavaScript turned off:
// render_page.py writes a page of placeholders for a folder of pictures,
// and every sharp placeholder (an <img> of its SVG, the SVG inline, the CSS
// background under a picture not yet arrived) shows decode's pixels at the
// picture's proportions, clear where the text's black is declared clear;
// the soft one shows the picture smoothed. Needs build/ (picturetext),
// build/python and puppeteer-core in build/web-test, as web/test/run.sh and
// make web-test give.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { after, test } from 'node:test';
import { launch } from './browser.mjs';

const build = resolve(process.env.BUILD ?? 'build');
const folder = join(build, 'web-test', 'static-page');
rmSync(folder, { recursive: true, force: true });
mkdirSync(folder, { recursive: true });

// A transparent icon, a wide JPEG and a tall PNG.
const icon = '/usr/share/icons/Tango/32x32/apps/internet-web-browser.png';
copyFileSync(icon, join(folder, 'icon.png'));
execFileSync('vips', ['resize', icon, join(folder, 'wide.jpg'), '4', '--vscale', '3']);
execFileSync('vips', ['flatten', icon, join(folder, 'flat.v'), '--background', '40 90 200']);
execFileSync('vips', ['resize', join(folder, 'flat.v'), join(folder, 'tall.png'), '2', '--vscale', '5']);
rmSync(join(folder, 'flat.v'));
execFileSync('/usr/bin/python3', ['examples/static-page/render_page.py', folder, '--max-length', '64'], {
  env: { ...process.env, PYTHONPATH: join(build, 'python') },
});
const page = readFileSync(join(folder, 'index.html'), 'utf8');
const unescape = (value) => value.replace(/&quot;/g, '"').replace(/&#x27;/g, "'").replace(/&lt;/g, '<')
  .replace(/&gt;/g, '>').replace(/&amp;/g, '&');
const figures = [...page.matchAll(/<figure data-text="([^"]*)" data-transparent="(\w+)" data-width="(\d+)" data-height="(\d+)">/g)]
  .map(([, text, transparent, width, height]) => ({ text: unescape(text), transparent: transparent === 'true',
    width: Number(width), height: Number(height) }));

// The page from the folder through request interception; the pictures
// themselves are held back for good, so that the CSS placeholders show.
const types = { '.html': 'text/html' };
const browser = await launch(join(build, 'web-test'));
after(() => browser.close());
const tab = await browser.newPage();
await tab.setJavaScriptEnabled(false);
await tab.setViewport({ width: 1400, height: 1000, deviceScaleFactor: 1 });
const refused = [];
tab.on('console', (message) => refused.push(message.text()));
await tab.setRequestInterception(true);
tab.on('request', (request) => {
  const path = join(folder, new URL(request.url()).pathname);
  if (request.resourceType() !== 'image') {
    request.respond({ contentType: types[extname(path)], body: readFileSync(path) });
  }
});
await tab.goto('http://static-page.test/index.html', { waitUntil: 'domcontentloaded' });

// The background the page shows through clear pixels.
const paper = [0xf4, 0xef, 0xe6];

// decode's pixel at each of the 32 x 32 cells, as the page should show it.
function expected({ text, transparent }) {
  const listing = execFileSync(join(build, 'picturetext'), ['decode'], { input: text, encoding: 'latin1' });
  return listing.trimEnd().split('\n').map((line) => {
    const rgb = line.split(' ').map(Number);
    return transparent && rgb.every((value) => value === 0) ? paper : rgb;
  });
}

// The colour at the centre of each cell of an element's screenshot, read
// by Pillow.
const sampler = `
import json, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
w, h = image.size
print(json.dumps([list(image.getpixel((int((x + 0.5) * w / 32), int((y + 0.5) * h / 32))))
                  for y in range(32) for x in range(32)]))
`;
async function cells(element) {
  const file = join(folder, 'shot.png');
  writeFileSync(file, await element.screenshot({ type: 'png' }));
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', sampler, file], { encoding: 'utf8' }));
}

test('render_page.py writes a figure for each picture, in name order', () => {
  assert.deepEqual(figures.map(({ width, height, transparent }) => [width, height, transparent]),
    [[256, 256, true], [102, 256, false], [256, 192, false]]);
  assert.ok(figures.every(({ text }) => text.length > 0 && text.length <= 64));
  assert.ok(!page.includes('<script'), 'no script on the page');
});

test('every sharp placeholder shows decode\'s pixels at the picture\'s size', async () => {
  const shown = await tab.$$('figure');
  assert.equal(shown.length, figures.length);
  for (const [i, figure] of figures.entries()) {
    for (const form of ['img.url', 'div.svg > svg', 'img.css']) {
      const element = await shown[i].$(form);
      const box = await element.boundingBox();
      assert.deepEqual([box.width, box.height], [figure.width, figure.height], form);
      assert.deepEqual(await cells(element), expected(figure), `figure ${i}, ${form}`);
    }
  }
});

test('the soft placeholder shows the picture smoothed', async () => {
  const shown = await tab.$$('figure');
  for (const [i, figure] of figures.entries()) {
    const soft = await cells(await shown[i].$('img.soft'));
    const sharp = expected(figure);
    assert.notDeepEqual(soft, sharp);
    for (const channel of [0, 1, 2]) {
      const mean = (pixels) => pixels.reduce((sum, pixel) => sum + pixel[channel], 0) / pixels.length;
      assert.ok(Math.abs(mean(soft) - mean(sharp)) < 12, `figure ${i}: ${mean(soft)} against ${mean(sharp)}`);
    }
  }
  assert.deepEqual(refused, [], 'the page\'s policy let every placeholder through');
});
