// The web page in a real browser (Debian's Chromium, headless): the first
// screen, reading a picture file, fitting and coding it as picturetext does,
// reading texts back, faults, and hostile files.
// Needs build/ (native picture and picturetext) and build/web; run through
// web/test/run.sh, which also installs puppeteer-core into build/web-test.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { deflateSync } from 'node:zlib';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openPage, settle } from './browser.mjs';
import { loadCodec } from './codec_node.mjs';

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

// Sets the fit and background (a colour or 'auto') for the next file, without
// refitting the one shown.
async function chooseFit(fit, background) {
  await page.evaluate((chosenFit, chosen) => {
    document.getElementById('fit').value = chosenFit;
    document.getElementById('background-auto').checked = chosen === 'auto';
    const colour = document.getElementById('background');
    colour.disabled = chosen === 'auto';
    if (chosen !== 'auto') {
      colour.value = chosen;
    }
  }, fit, background);
}

// Codes the next file in at most 310 characters, as picturetext does when
// the picture has too many colours to code exactly.
async function chooseDefaultLength() {
  await page.evaluate(() => {
    document.getElementById('mode-length').checked = true;
    document.getElementById('length').value = 310;
    document.getElementById('length-number').value = 310;
  });
}

// A PNG of `width` x `height` pixels, 8 bits a sample, of colour type 2 (RGB),
// 4 (grey and alpha) or 6 (RGBA), interlaced or not, from `sample(x, y, c)`.
function writePng(path, { width, height, colourType, sample, depth = 8 }) {
  const samples = { 0: 1, 2: 3, 4: 2, 6: 4 }[colourType];
  const stride = Math.ceil((width * samples * depth) / 8);
  const raw = Buffer.alloc(height * (stride + 1));
  if (sample) {
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        for (let c = 0; c < samples; c++) {
          raw[y * (stride + 1) + 1 + x * samples + c] = sample(x, y, c);
        }
      }
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) {
      c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), body]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc(typed));
    return Buffer.concat([length, typed, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = colourType;
  writeFileSync(path, Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// Clicks on the heading `count` times, `every` ms apart, while `action` runs,
// and returns how long each waited from being sent to its handler running.
// Sent as raw mouse events, at a place found beforehand: puppeteer's
// page.click would first wait for the page itself.
async function clickWaitsDuring(action, count, every) {
  const box = await (await page.$('h1')).boundingBox();
  await page.evaluate(() => {
    if (window.clickTimes === undefined) {
      document.addEventListener('click', () => window.clickTimes.push(Date.now()));
    }
    window.clickTimes = [];
  });
  const sent = [];
  await action();
  for (let click = 0; click < count; click++) {
    await new Promise((done) => setTimeout(done, every));
    sent.push(Date.now());
    await page.mouse.click(box.x + 1, box.y + 1);
  }
  const handled = await page.evaluate(() => window.clickTimes);
  return handled.map((time, i) => time - sent[i]);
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
    await chooseFit('contain', '#ffffff');
    await upload(transparentPng);
    const expected = rawPixels(iconPng).map((line) => line.split(' ').map(Number));
    const shown = (await canvasPixels(page, 'original')).map((line) => line.split(' ').map(Number));
    // Chromium and libvips may round a blend differently, by one at most.
    const worst = Math.max(...shown.flatMap((pixel, i) =>
      pixel.map((channel, c) => Math.abs(channel - expected[i][c]))));
    assert.ok(worst <= 1, `a channel differs by ${worst}`);
    assert.equal(await textOf(page, 'background-used'), 'Background #ffffff');
    await chooseFit('contain', 'auto');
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
    assert.match(await textOf(page, 'status'), /Cannot read not-a-picture.png: /);
    assert.equal(await value(page, 'text'), shownBefore);
    // A new background refits the picture still shown.
    await chooseFit('contain', '#123456');
    await settle(page, () => page.$eval('#background',
      (element) => element.dispatchEvent(new Event('change'))));
    assert.equal(await textOf(page, 'background-used'), 'Background #123456');
    await chooseFit('contain', 'auto');
  });
});

describe('the safe form and clear black', () => {
  const budget = 100;
  const setLength = async (length) => {
    await page.$eval('#length-number', (element, chosen) => { element.value = chosen; }, length);
    await settle(page, () => page.$eval('#length-number',
      (element) => element.dispatchEvent(new Event('input'))));
  };
  const alphas = () => page.$eval('#result', (canvas) => Array.from(
    canvas.getContext('2d').getImageData(0, 0, 32, 32).data.filter((_, i) => i % 4 === 3)));
  after(async () => {
    for (const id of ['safe', 'clear']) {
      if (await page.$eval(`#${id}`, (element) => element.checked)) {
        await settle(page, () => page.click(`#${id}`));
      }
    }
  });

  test('the safe form is picturetext encode --form safe\'s text, its length in the stats', async () => {
    await upload(iconPng);
    await settle(page, () => page.click('#safe'));
    await setLength(budget);
    const text = await value(page, 'text');
    assert.equal(text, picturetext('encode', '--form', 'safe', '--max-length', String(budget), iconPng)
      .replace(/\n$/, ''));
    assert.match(await textOf(page, 'stats'), new RegExp(`^${text.length} characters, PSNR`));
    assert.equal(await textOf(page, 'clear-note'), '');
  });

  // The safe text declares black clear; the plain one cannot, and the page
  // says so.
  for (const [form, args] of [['safe', ['--form', 'safe']], ['plain', []]]) {
    test(`black clear in the ${form} form is picturetext encode --transparent's text`, async () => {
      await upload(transparentPng);
      if (!(await page.$eval('#clear', (element) => element.checked))) {
        await settle(page, () => page.click('#clear'));
      }
      if (await page.$eval('#safe', (element) => element.checked) !== (form === 'safe')) {
        await settle(page, () => page.click('#safe'));
      }
      await setLength(budget);
      const text = await value(page, 'text');
      assert.equal(text, picturetext('encode', ...args, '--transparent',
        '--max-length', String(budget), transparentPng).replace(/\n$/, ''));
      // Clear exactly where the program's decode of the text is black.
      const file = join(out, 'clear.txt');
      writeFileSync(file, text, 'latin1');
      const black = listingPixels(picturetext('decode', file)).map((pixel) => pixel === '0 0 0');
      const clear = (await alphas()).map((alpha) => alpha === 0);
      assert.deepEqual(clear, black);
      assert.ok(clear.includes(true));
      assert.equal((await textOf(page, 'clear-note')) !== '', form === 'plain');
    });
  }
});

// Pictures of other sizes, with and without alpha: made here, so that each
// has pixels of every opacity where it has alpha.
let seed = 7;
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed >> 16 & 0xff;
};
const fitted = [
  { name: 'noise 45 x 23 RGBA', background: 'auto', width: 45, height: 23, colourType: 6,
    sample: () => random() },
  { name: 'gradient 70 x 120 RGBA, interlaced', background: '#3366cc', width: 70, height: 120,
    colourType: 6, interlace: true,
    sample: (x, y, c) => [4 * x, 2 * y, 255 - 3 * x, x < 5 || y > 110 ? 0 : (x * 7 + y) & 0xff][c] },
  { name: 'dark 13 x 61 grey and alpha', background: 'auto', width: 13, height: 61, colourType: 4,
    sample: (x, y, c) => (c === 0 ? (x * y) % 40 : 255 - 4 * y) },
  { name: 'opaque 100 x 37 RGB', background: '#ffffff', width: 100, height: 37, colourType: 2,
    sample: (x, y, c) => [(x * 13) ^ y, y * 6, (x * y) & 0xff][c] },
];
for (const picture of fitted) {
  picture.path = join(out, `${picture.name.replace(/\W+/g, '-')}.png`);
  writePng(picture.path, picture);
  if (picture.interlace) {
    execFileSync('vips', ['pngsave', picture.path, `${picture.path}.png`, '--interlace']);
    execFileSync('mv', [`${picture.path}.png`, picture.path]);
  }
}
// The same pictures in the forms the browser decodes: binary transparency
// (GIF) and none (JPEG) survive its premultiplied pixels unchanged.
fitted.push(
  { name: 'noise 45 x 23 as GIF', background: '#ffffff', from: fitted[0], form: 'gif' },
  { name: 'opaque 100 x 37 as JPEG', background: 'auto', from: fitted[3], form: 'jpg' },
);
for (const picture of fitted.filter((p) => p.from)) {
  picture.path = join(out, `${picture.name.replace(/\W+/g, '-')}.${picture.form}`);
  execFileSync('vips', ['copy', picture.from.path, picture.path]);
}
// The pixels libvips decodes a file to: R G B or R G B A, as stored.
const decodedPixels = (png) => {
  const raw = join(out, 'pixels.raw');
  execFileSync('vips', ['rawsave', png, raw]);
  const field = (name) => Number(execFileSync('vipsheader', ['-f', name, png], { encoding: 'utf8' }));
  const [width, height, bands] = ['width', 'height', 'bands'].map(field);
  let pixels = readFileSync(raw);
  if (bands <= 2) {
    // Grey, with alpha or without, as R G B (A).
    pixels = Buffer.from(Array.from({ length: width * height }, (_, i) =>
      [0, 0, 0, 1].slice(0, bands + 2).map((c) => pixels[bands * i + c])).flat());
  }
  return { width, height, channels: bands <= 2 ? bands + 2 : bands, pixels };
};
const asLines = (rgb) => Array.from({ length: 1024 },
  (_, i) => `${rgb[3 * i]} ${rgb[3 * i + 1]} ${rgb[3 * i + 2]}`);
const hex = (colour) => `#${colour.toString(16).padStart(6, '0')}`;

describe('a picture of another size, fitted as the library fits it', async () => {
  const codec = await loadCodec(join(build, 'web'));
  for (const picture of fitted) {
    for (const fit of ['contain', 'cover', 'stretch']) {
      const cli = ['encode', '--fit', fit,
        ...(picture.background === 'auto' ? [] : ['--background', picture.background]), picture.path];
      describe(`${picture.name}, ${fit}, background ${picture.background}`, () => {
        let shownText;
        before(async () => {
          await chooseFit(fit, picture.background);
          await chooseDefaultLength();
          await upload(picture.path);
          shownText = await value(page, 'text');
        });

        test('the page\'s pixels and text are the C interface\'s on the same file\'s pixels', async () => {
          const { width, height, channels, pixels } = decodedPixels(picture.path);
          const background = picture.background === 'auto' ? 'auto'
            : parseInt(picture.background.slice(1), 16);
          const expected = codec.fit(pixels, width, height, channels, fit, background);
          assert.deepEqual(await canvasPixels(page, 'original'), asLines(expected.rgb));
          assert.match(await textOf(page, 'background-used'),
            new RegExp(`^Background ${hex(expected.background)}`));
          // No length: exact where the picture allows, else 310 characters.
          assert.equal(shownText, codec.encode(expected.rgb, 0, 5).toString('latin1'));
        });

        test(`the page's text is picturetext ${cli.slice(0, -1).join(' ')}'s`, () => {
          assert.equal(shownText, picturetext(...cli).replace(/\n$/, ''));
        });
      });
    }
  }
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
  // Each as a file would hold it: the page names the fault in picturetext's
  // words, from the same library.
  const faults = [
    ['a character outside the digits', `${embedded.slice(0, 7)}é${embedded.slice(8)}`,
      /character 0xC3 at offset 7/],
    ['a tab', 'ab\tc', /character 0x09 at offset 2/],
    ['too short', embedded.slice(0, 40), /ends after 40 characters/],
    ['characters left over', `${embedded}!!`, /2 characters left over after the last pixel/],
    ['too many colours', ' '.repeat(4000), /pixel \d+ needs a colour slot beyond/],
    // A literal that holds no text is taken as a text as it stands.
    ['an unclosed literal', '"abc', /ends after 4 characters/],
    // (The space keeps the literal's nine characters from reading as a safe text.)
    ['a literal of no picture', `"${embedded.slice(0, 8)} "`, /ends after 11 characters/],
  ];
  for (const [name, text, message] of faults) {
    test(`${name} is refused in picturetext's words, and the page stays as it was`, async () => {
      const shownBefore = await value(page, 'text');
      await paste(text.endsWith('\n') ? text : `${text}\n`);
      // From standard input, so that the CLI's words name no file.
      const cli = spawnSync(join(build, 'picturetext'), ['decode'],
        { input: text.endsWith('\n') ? text : `${text}\n`, encoding: 'utf8' });
      const cliFault = cli.stderr.trim().replace(/^picturetext: /, '');
      const pageFault = await textOf(page, 'paste-error');
      assert.match(pageFault, message);
      assert.equal(pageFault, `Not a picture: ${cliFault}.`);
      assert.equal(await value(page, 'text'), shownBefore);
    });
  }

  test('after a fault the page still reads a good text', async () => {
    await paste(embedded);
    assert.equal(await textOf(page, 'paste-error'), '');
    assert.deepEqual(await canvasPixels(page, 'result'), listingPixels(listing));
  });
});

describe('a text file', () => {
  const embedded = picturetext('encode', exactPng).replace(/\n$/, '');
  // As picturetext decode reads a file: one line end, LF or CR LF, may end
  // it, and no other carriage return may stand in it.
  const files = [
    ['ending in LF', `${embedded}\n`, null],
    ['ending in CR LF', `${embedded}\r\n`, null],
    ['ending in CR CR LF', `${embedded}\r\r\n`, 'text: character 0x0D at offset 310'],
    ['with a CR LF inside', `${embedded.slice(0, 100)}\r\n${embedded.slice(100)}\n`,
      'text: character 0x0D at offset 100'],
  ];
  for (const [name, contents, fault] of files) {
    test(`${name} is ${fault ? 'refused' : 'read'} as picturetext decode does`, async () => {
      const file = join(out, 'picture.txt');
      writeFileSync(file, contents, 'latin1');
      const cli = spawnSync(join(build, 'picturetext'), ['decode', file], { encoding: 'utf8' });
      assert.equal(cli.status, fault ? 1 : 0);
      await upload(exactPng);
      const shownBefore = await value(page, 'text');
      await upload(file);
      if (fault) {
        assert.ok(cli.stderr.includes(fault), cli.stderr);
        assert.match(await textOf(page, 'status'), new RegExp(`^Cannot read picture.txt: .*${fault}`));
        assert.equal(await value(page, 'text'), shownBefore);
      } else {
        assert.deepEqual(await canvasPixels(page, 'original'), listingPixels(cli.stdout));
        assert.equal(await value(page, 'text'), embedded);
      }
    });
  }
});

describe('what the page says', () => {
  test('a fault under the pasted text goes once a picture file is read', async () => {
    await paste('ab\tc');
    assert.notEqual(await textOf(page, 'paste-error'), '');
    await upload(exactPng);
    assert.equal(await textOf(page, 'paste-error'), '');
  });

  const outOfRange = [
    ['length-number', '5000', 'mode-length', /^Give a length from \d+ to 2000 characters\.$/],
    ['psnr', '99', 'mode-psnr', /^Give a PSNR from 10 to 60 dB in steps of 0\.5\.$/],
    ['effort', '0', 'mode-length', /^Give an effort from 1 to 9\.$/],
  ];
  for (const [id, given, mode, message] of outOfRange) {
    test(`${id} ${given} is refused with its range`, async () => {
      const before = await value(page, id);
      await page.$eval(`#${mode}`, (element) => { element.checked = true; });
      await page.$eval(`#${id}`, (element, text) => {
        element.value = text;
        element.dispatchEvent(new Event('input'));
      }, given);
      assert.match(await textOf(page, 'status'), message);
      await page.$eval(`#${id}`, (element, text) => { element.value = text; }, before);
    });
  }
});

describe('a hostile or odd picture file', () => {
  const bombPng = join(out, 'bomb.png');
  // 16384 x 16384, one bit a pixel: 33 MB of pixels in a 33 KB file.
  writePng(bombPng, { width: 16384, height: 16384, colourType: 0, depth: 1 });
  const useBomb = join(out, 'use-bomb.svg');
  const pairs = Array.from({ length: 39 }, (_, i) =>
    `<g id="a${i + 1}"><use href="#a${i}"/><use href="#a${i}" x="1"/></g>`);
  writeFileSync(useBomb, '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs>' +
    `<rect id="a0" width="1" height="1"/>${pairs.join('')}</defs><use href="#a39"/></svg>\n`);
  const longSvg = join(out, 'long.svg');
  writeFileSync(longSvg, `<svg xmlns="http://www.w3.org/2000/svg"><!--${' '.repeat(17 << 20)}--></svg>\n`);
  // Small, and within every check the worker makes, but each of its
  // thousand squares takes Chromium a quarter of a second or so to fill with
  // noise of as many octaves as it allows.
  const slowSvg = join(out, 'slow.svg');
  writeFileSync(slowSvg, '<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024">' +
    '<filter id="noise"><feTurbulence baseFrequency="0.05" numOctaves="1000000000"/></filter>' +
    '<rect width="1024" height="1024" filter="url(#noise)"/>'.repeat(1000) + '</svg>\n');
  // Each with the milliseconds between clicks: a file the worker refuses
  // goes at once, so its clicks do too; the slow SVG's are spread over the
  // seconds it draws.
  const hostile = [
    ['a 16384 x 16384 PNG', bombPng, /Cannot read bomb.png: 16384 × 16384 pixels is more than the 50 million/,
      0],
    ['an SVG of 39 nested <use> pairs', useBomb,
      /Cannot read use-bomb.svg: its <use> elements expand to more than/, 0],
    ['an SVG of 17 MB', longSvg, /Cannot read long.svg: an SVG of more than 16 MB is not read/, 0],
    ['an SVG that takes minutes to draw', slowSvg,
      /^Cannot read slow.svg: drawing it took more than 10 seconds\.$/, 1000],
  ];
  for (const [name, file, message, every] of hostile) {
    // A page that draws the SVG on its own thread holds the clicks for
    // minutes: the time allowed ends that as a failure.
    test(`${name} is refused, and the page answers clicks meanwhile`, { timeout: 60000 }, async () => {
      const shownBefore = await value(page, 'text');
      const input = await page.$('#file');
      let waits;
      await settle(page, async () => {
        waits = await clickWaitsDuring(() => input.uploadFile(file), 5, every);
      });
      assert.match(await textOf(page, 'status'), message);
      assert.equal(await value(page, 'text'), shownBefore);
      assert.equal(waits.length, 5);
      // Only a page whose own thread decodes or checks the file keeps a
      // click waiting seconds (the faults this guards against held it 4 to 5
      // s, or for good); the bound is that generous so that a busy machine's
      // slow clicks do not count as one.
      assert.ok(Math.max(...waits) < 2000, `clicks waited ${waits.map(Math.round)} ms`);
    });
  }

  test('an interlaced PNG of 1 bit a pixel is read as libvips reads it', async () => {
    // The one PNG the page leaves to the browser's decoder.
    const png = join(out, 'interlaced-1-bit.png');
    const source = join(out, 'grey.png');
    writePng(source, { width: 37, height: 29, colourType: 0, sample: (x, y) => ((x * y) % 7 < 3 ? 0 : 255) });
    execFileSync('vips', ['copy', source, `${png}[interlace,bitdepth=1]`]);
    await chooseFit('stretch', '#ffffff');
    await chooseDefaultLength();
    await upload(png);
    const { width, height, channels, pixels } = decodedPixels(png);
    const codec = await loadCodec(join(build, 'web'));
    const expected = codec.fit(pixels, width, height, channels, 'stretch', 0xffffff);
    assert.deepEqual(await canvasPixels(page, 'original'), asLines(expected.rgb));
  });

  test('an SVG without a size is drawn at 32 x 32', async () => {
    const sizeless = join(out, 'sizeless.svg');
    writeFileSync(sizeless, '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">' +
      '<rect width="10" height="5" fill="#ff0000"/></svg>\n');
    await chooseFit('contain', 'auto');
    await upload(sizeless);
    assert.doesNotMatch(await textOf(page, 'status'), /Cannot read/);
    const pixels = await canvasPixels(page, 'original');
    assert.equal(pixels[0], '255 0 0');
    assert.equal(pixels[1023], '0 0 0');
  });

  test('an SVG the browser cannot draw is refused as no picture, and the page stays as it was', async () => {
    const broken = join(out, 'broken.svg');
    writeFileSync(broken, '<svg xmlns="http://www.w3.org/2000/svg"><rect></svg>\n');
    const shownBefore = await value(page, 'text');
    await upload(broken);
    assert.equal(await textOf(page, 'status'), 'Cannot read broken.svg as a picture.');
    assert.equal(await value(page, 'text'), shownBefore);
  });

  test('an SVG is fitted as an <img> on the page itself draws it', async () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="90" height="50" viewBox="0 0 90 50">' +
      '<linearGradient id="g"><stop offset="0" stop-color="#f80"/><stop offset="1" stop-color="#08f" ' +
      'stop-opacity="0.3"/></linearGradient><rect width="90" height="50" fill="url(#g)"/>' +
      '<circle cx="30" cy="25" r="20" fill="#0f0" fill-opacity="0.5"/><text x="40" y="40">Ag</text></svg>\n';
    const file = join(out, 'ordinary.svg');
    writeFileSync(file, svg);
    await chooseFit('contain', 'auto');
    await upload(file);
    const drawnHere = await page.evaluate(async (source) => {
      const image = new Image();
      image.src = `data:image/svg+xml,${encodeURIComponent(source)}`;
      await image.decode();
      const context = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
      context.canvas.width = 90;
      context.canvas.height = 50;
      context.drawImage(image, 0, 0, 90, 50);
      return Array.from(context.getImageData(0, 0, 90, 50).data);
    }, svg);
    const codec = await loadCodec(join(build, 'web'));
    const expected = codec.fit(Uint8Array.from(drawnHere), 90, 50, 4, 'contain', 'auto');
    assert.deepEqual(await canvasPixels(page, 'original'), asLines(expected.rgb));
  });
});

test('the page logged no error', () => {
  assert.deepEqual(session.problems, []);
});
