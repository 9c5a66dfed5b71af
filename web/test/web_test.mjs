// The web page in a real browser (Debian's Chromium, headless): the first
// screen, reading a picture file, coding it, reading texts back, and faults.
// Needs build/ (native picture and picturetext) and build/web; run through
// web/test/run.sh, which also installs puppeteer-core into build/web-test.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openPage, settle } from './browser.mjs';

const build = process.env.BUILD ?? 'build';
const out = join(build, 'web-test');
mkdirSync(out, { recursive: true });
const picturetext = (...args) => execFileSync(join(build, 'picturetext'), args, { encoding: 'latin1' });
const listing = execFileSync(join(build, 'picture'), { encoding: 'utf8' });

// The pixels of a listing, and of a canvas, as lines "R G B".
const listingPixels = (text) => text.trimEnd().split('\n');
const canvasPixels = (page, id) => page.evaluate((canvasId) => {
  const data = document.getElementById(canvasId).getContext('2d').getImageData(0, 0, 32, 32).data;
  const lines = [];
  for (let i = 0; i < data.length; i += 4) {
    lines.push(`${data[i]} ${data[i + 1]} ${data[i + 2]}`);
  }
  return lines;
}, id);
const value = (page, id) => page.$eval(`#${id}`, (element) => element.value);
const textOf = (page, id) => page.$eval(`#${id}`, (element) => element.textContent);

// Fixtures, made now: the program's own picture as a 32 x 32 PNG (few
// colours, so the page codes it exactly) and a Tango icon flattened over
// white (too many colours for that).
const exactPng = join(out, 'embedded.png');
execFileSync('sh', ['-c', `"${build}/picture" | "${build}/picturetext" png --scale 1 -o "${exactPng}"`]);
const transparentPng = '/usr/share/icons/Tango/32x32/apps/internet-web-browser.png';
const iconPng = join(out, 'icon.png');
execFileSync('vips', ['flatten', transparentPng, iconPng, '--background', '255 255 255']);
const notPicture = join(out, 'not-a-picture.png');
writeFileSync(notPicture, 'no picture here\n');
const rawPixels = (png) => {
  const raw = join(out, 'pixels.rgb');
  execFileSync('vips', ['rawsave', png, raw]);
  const bytes = readFileSync(raw);
  const bands = bytes.length / 1024; // 4 where the PNG has an alpha channel
  return Array.from({ length: 1024 },
    (_, i) => `${bytes[bands * i]} ${bytes[bands * i + 1]} ${bytes[bands * i + 2]}`);
};

// The budgets the icon is coded at, and the native encoders' texts for them:
// encode_raw on the icon's pixels, and picturetext on its file.
const budgets = [100, 310];
const iconRaw = join(out, 'icon.rgb');
execFileSync('vips', ['rawsave', iconPng, iconRaw]);
const help = spawnSync(join(build, 'picturetext'), ['--help'], { encoding: 'utf8' });
const takesBudget = `${help.stdout}${help.stderr}`.includes('--max-length');
const nativeTexts = {
  encode_raw: (budget) => execFileSync(join(build, 'encode_raw'), [String(budget)],
    { input: readFileSync(iconRaw), encoding: 'latin1' }),
  picturetext: (budget) => (takesBudget
    ? picturetext('encode', '--max-length', String(budget), iconPng)
    : null),
};

let session;
let page;
before(async () => {
  session = await openPage({ site: join(build, 'web'), modules: out });
  page = session.page;
});
after(async () => {
  await session?.close();
});

async function upload(file) {
  const input = await page.$('#file');
  await settle(page, () => input.uploadFile(file));
}

async function paste(text) {
  await page.$eval('#paste', (element, pasted) => { element.value = pasted; }, text);
  await settle(page, () => page.click('#show'));
}

describe('the first screen', () => {
  test('shows the embedded picture, pixel for pixel as the program lists it', async () => {
    assert.deepEqual(await canvasPixels(page, 'original'), listingPixels(listing));
    assert.deepEqual(await canvasPixels(page, 'result'), listingPixels(listing));
    assert.equal((await value(page, 'text')).length, 310);
    assert.match(await textOf(page, 'stats'), /^310 characters, exact/);
    await page.screenshot({ path: join(out, 'first-screen.png'), fullPage: true });
  });
});

describe('the layout', () => {
  test('fits a phone-sized screen without sideways scrolling', async () => {
    await page.setViewport({ width: 360, height: 740 });
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360));
    await page.screenshot({ path: join(out, 'phone.png'), fullPage: true });
    await page.setViewport({ width: 900, height: 1300 });
  });

  test('the length slider answers the keyboard', async () => {
    await page.focus('#length');
    await settle(page, () => page.keyboard.press('ArrowLeft'));
    assert.equal(await value(page, 'length-number'), '309');
    assert.equal(await page.$eval('#mode-length', (element) => element.checked), true);
    assert.ok((await value(page, 'text')).length <= 309);
  });
});

describe('a picture file', () => {
  test('an opaque 32 x 32 PNG is taken bit for bit and coded exactly, as picturetext does', async () => {
    await upload(exactPng);
    assert.deepEqual(await canvasPixels(page, 'original'), listingPixels(listing));
    assert.deepEqual(await canvasPixels(page, 'result'), listingPixels(listing));
    assert.equal(await page.$eval('#mode-exact', (element) => element.checked), true);
    assert.equal(await value(page, 'text'), picturetext('encode', exactPng).replace(/\n$/, ''));
  });

  test('the C++ literal view is picturetext --cxx', async () => {
    await page.click('#cxx');
    assert.equal(await value(page, 'text'), picturetext('encode', '--cxx', exactPng));
    await page.click('#cxx');
  });

  for (const budget of budgets) {
    for (const [encoder, nativeText] of Object.entries(nativeTexts)) {
      test(`a budget of ${budget} gives ${encoder}'s text`, async (t) => {
        const expected = nativeText(budget);
        if (expected === null) {
          t.skip(`${encoder} cannot take a budget`);
          return;
        }
        await upload(iconPng);
        await page.$eval('#length-number', (element, length) => { element.value = length; }, budget);
        await settle(page, () => page.$eval('#length-number',
          (element) => element.dispatchEvent(new Event('input'))));
        const text = await value(page, 'text');
        assert.equal(text, expected.replace(/\n$/, ''));
        assert.ok(text.length <= budget);
        assert.match(await textOf(page, 'stats'), new RegExp(`^${text.length} characters, PSNR`));
        if (budget === 310) {
          await page.screenshot({ path: join(out, 'lossy.png'), fullPage: true });
        }
      });
    }
  }
  test('a transparent picture is laid over the chosen background', async () => {
    await page.$eval('#background', (element) => { element.value = '#ffffff'; });
    await upload(transparentPng);
    const expected = rawPixels(iconPng).map((line) => line.split(' ').map(Number));
    const shown = (await canvasPixels(page, 'original')).map((line) => line.split(' ').map(Number));
    // Chromium and libvips may round a blend differently, by one at most.
    const worst = Math.max(...shown.flatMap((pixel, i) =>
      pixel.map((channel, c) => Math.abs(channel - expected[i][c]))));
    assert.ok(worst <= 1, `a channel differs by ${worst}`);
    await page.$eval('#background', (element) => { element.value = '#000000'; });
  });

  test('a PSNR target gives the shortest text the encoder finds reaching it', async () => {
    await upload(iconPng);
    await page.$eval('#psnr', (element) => { element.value = '25'; });
    await settle(page, () => page.$eval('#psnr', (element) => element.dispatchEvent(new Event('input'))));
    assert.equal(await page.$eval('#mode-psnr', (element) => element.checked), true);
    const psnr = Number((await textOf(page, 'stats')).match(/PSNR ([\d.]+) dB/)[1]);
    assert.ok(psnr >= 25, `PSNR ${psnr}`);
  });

  test('the downloads are the text with a newline and the picture as a 32 x 32 PNG', async () => {
    const folder = join(out, 'downloads');
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: resolve(folder) });
    await page.click('#download-text');
    await page.click('#download-png');
    const text = join(folder, 'picture.txt');
    const png = join(folder, 'picture.png');
    for (let wait = 0; wait < 100 && !(existsSync(text) && existsSync(png)); wait++) {
      await new Promise((done) => setTimeout(done, 50));
    }
    assert.equal(readFileSync(text, 'latin1'), `${await value(page, 'text')}\n`);
    assert.deepEqual(rawPixels(png), await canvasPixels(page, 'result'));
  });

  test('a file that is no picture is refused, and the page stays as it was', async () => {
    const shownBefore = await value(page, 'text');
    await upload(notPicture);
    assert.match(await textOf(page, 'status'), /Cannot read not-a-picture.png as a picture/);
    assert.equal(await value(page, 'text'), shownBefore);
  });
});

describe('a pasted text', () => {
  test('shows the picture it decodes to, as picturetext decodes it', async () => {
    const text = picturetext('encode', exactPng).replace(/\n$/, '');
    await page.$eval('#background', (element) => { element.value = '#ff00ff'; });
    await paste(`${text}\n`);
    assert.equal(await textOf(page, 'paste-error'), '');
    assert.deepEqual(await canvasPixels(page, 'result'), listingPixels(listing));
    assert.equal(await value(page, 'text'), text);
  });

  test('a C++ literal is read as its text', async () => {
    await paste(picturetext('encode', '--cxx', exactPng));
    assert.equal(await textOf(page, 'paste-error'), '');
    assert.equal(await value(page, 'text'), picturetext('encode', exactPng).replace(/\n$/, ''));
  });

  const embedded = picturetext('encode', exactPng).replace(/\n$/, '');
  const faults = [
    ['a character outside the digits', `${embedded.slice(0, 7)}é${embedded.slice(8)}`,
      /character at offset 7 \(U\+00E9\)/],
    ['a tab', `ab\tc`, /character at offset 2 \(U\+0009\)/],
    ['too short', embedded.slice(0, 40), /too short; it ends after 40 characters/],
    ['characters left over', `${embedded}!!`, new RegExp(`left over; .* after ${embedded.length} `)],
    ['too many colours', ' '.repeat(4000), /too many colours; pixel \d+ \(row \d+, column \d+\)/],
    ['an unclosed literal', '"abc', /not closed/],
  ];
  for (const [name, text, message] of faults) {
    test(`${name} is refused in plain words, and the page stays as it was`, async () => {
      const shownBefore = await value(page, 'text');
      await paste(text);
      assert.match(await textOf(page, 'paste-error'), message);
      assert.equal(await value(page, 'text'), shownBefore);
    });
  }

  test('after a fault the page still reads a good text', async () => {
    await paste(embedded);
    assert.equal(await textOf(page, 'paste-error'), '');
    assert.deepEqual(await canvasPixels(page, 'result'), listingPixels(listing));
  });
});

test('the page logged no error', () => {
  assert.deepEqual(session.problems, []);
});
