// The page: reads pictures and texts, asks the worker to code them, and shows
// the original beside what the text decodes to. All codec work is the
// WebAssembly module's, in worker.js.
'use strict';

const side = 32;
const pictureBytes = side * side * 3;
const defaultLength = 310;

const $ = (id) => document.getElementById(id);
const worker = new Worker('worker.js');

let nextId = 1;
const replies = new Map();
function ask(message) {
  const id = nextId++;
  worker.postMessage({ ...message, id });
  return new Promise((resolve) => replies.set(id, resolve));
}
worker.onmessage = (event) => {
  const resolve = replies.get(event.data.id);
  replies.delete(event.data.id);
  resolve(event.data);
};
worker.onerror = (event) => {
  setStatus(`The codec failed to load: ${event.message}`);
};

// The page is busy while any request is out; the tests wait on this too.
let pending = 0;
function busy(delta) {
  pending += delta;
  if (delta > 0) {
    document.body.dataset.requests = Number(document.body.dataset.requests ?? 0) + 1;
  }
  document.body.dataset.state = pending > 0 ? 'busy' : 'ready';
}

function setStatus(message) {
  $('status').textContent = message;
}

let original = null; // the picture being coded, RGB bytes
let sourceBitmap = null; // the file it came from, kept to refit on a new background
let shown = null; // { text, literal, rgb, psnr, colours } of the right-hand picture

function drawPicture(canvas, rgb) {
  const image = new ImageData(side, side);
  for (let i = 0; i < side * side; i++) {
    image.data.set(rgb.subarray(3 * i, 3 * i + 3), 4 * i);
    image.data[4 * i + 3] = 255;
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
}

function describeQuality(psnr) {
  return Number.isFinite(psnr) ? `PSNR ${psnr.toFixed(2)} dB` : 'exact';
}

function showResult(result) {
  shown = result;
  drawPicture($('result'), result.rgb);
  $('stats').textContent =
    `${result.text.length} characters, ${describeQuality(result.psnr)}, ${result.colours} colours`;
  showText();
}

function shownText() {
  return $('cxx').checked ? shown.literal : shown.text;
}

function showText() {
  $('text').value = shownText();
}

// --- Encoding: one request in the worker at a time; while it runs, only
// the newest request waits, so a moving slider never piles up searches.

let encoding = false;
let queued = null;

function currentRequest() {
  const mode = document.querySelector('input[name="mode"]:checked').value;
  const value = mode === 'length' ? Number($('length-number').value) : Number($('psnr').value);
  return { type: 'encode', rgb: original, mode, value, effort: Number($('effort').value) };
}

function requestValid(request) {
  const inRange = (input) =>
    input.checkValidity() && input.value !== '' && Number.isFinite(Number(input.value));
  return inRange($('effort')) &&
    (request.mode !== 'length' || inRange($('length-number'))) &&
    (request.mode !== 'psnr' || inRange($('psnr')));
}

async function requestEncode() {
  if (original === null) {
    return;
  }
  const request = currentRequest();
  if (!requestValid(request)) {
    setStatus('Give a length, PSNR and effort within their ranges.');
    return;
  }
  queued = request;
  if (encoding) {
    return;
  }
  encoding = true;
  busy(1);
  while (queued !== null) {
    const next = queued;
    queued = null;
    setStatus('Encoding…');
    const reply = await ask(next);
    if (reply.failure) {
      setStatus(`The codec failed: ${reply.failure}`);
    } else if (reply.text === null) {
      setStatus(next.mode === 'psnr' ? `No text reaches ${next.value} dB.`
        : 'No text meets this target.');
    } else {
      showResult(reply);
      setStatus(`Encoded in ${reply.milliseconds.toFixed(0)} ms.`);
    }
  }
  encoding = false;
  busy(-1);
}

function selectMode(mode) {
  $(`mode-${mode}`).checked = true;
}

// A new original: `given` is its text when it came as one (shown as it is),
// else it is coded the way picturetext does by default: exactly when it can
// be, else in at most 310 characters.
async function setOriginal(rgb, given) {
  busy(1);
  original = rgb;
  drawPicture($('original'), rgb);
  const exact = await ask({ type: 'encode', mode: 'exact', rgb });
  const exactMode = $('mode-exact');
  exactMode.disabled = exact.text === null;
  $('exact-note').textContent = exact.text === null
    ? '(not this picture: more than 93 colours besides black)'
    : `(${exact.text.length} characters)`;
  if (given) {
    const { literal } = await ask({ type: 'literal', text: given });
    showResult({ ...exact, text: given, literal });
  } else if (exact.text !== null) {
    selectMode('exact');
    showResult(exact);
    setStatus('Coded exactly.');
  } else {
    if (exactMode.checked) {
      selectMode('length');
      setLength(defaultLength);
    }
    requestEncode();
  }
  busy(-1);
}

// --- Pictures from files: fitted into 32 x 32 like picturetext's default
// (contain, over the background colour); an opaque 32 x 32 picture is taken
// bit for bit, without colour conversion or smoothing.

const bitmapOptions = { colorSpaceConversion: 'none', premultiplyAlpha: 'none' };

function loadImageElement(file) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    const url = URL.createObjectURL(file);
    image.onload = () => { URL.revokeObjectURL(url); resolve(image); };
    image.onerror = () => { URL.revokeObjectURL(url); reject(new Error('unreadable')); };
    image.src = url;
  });
}

async function readBitmap(file) {
  try {
    return await createImageBitmap(file, bitmapOptions);
  } catch {
    // SVG, for one, loads only through an image element.
    return createImageBitmap(await loadImageElement(file), bitmapOptions);
  }
}

function rgbOf(rgba) {
  const rgb = new Uint8Array(pictureBytes);
  for (let i = 0; i < side * side; i++) {
    rgb.set(rgba.subarray(4 * i, 4 * i + 3), 3 * i);
  }
  return rgb;
}

function fitPicture(bitmap) {
  const canvas = document.createElement('canvas');
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (bitmap.width === side && bitmap.height === side) {
    context.imageSmoothingEnabled = false;
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, side, side).data;
    if (rgba.every((value, i) => i % 4 !== 3 || value === 255)) {
      return rgbOf(rgba);
    }
    context.clearRect(0, 0, side, side);
  }
  context.fillStyle = $('background').value;
  context.fillRect(0, 0, side, side);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  const scale = Math.min(side / bitmap.width, side / bitmap.height);
  const width = bitmap.width * scale;
  const height = bitmap.height * scale;
  context.drawImage(bitmap, (side - width) / 2, (side - height) / 2, width, height);
  return rgbOf(context.getImageData(0, 0, side, side).data);
}

async function loadFile(file) {
  if (!file) {
    return;
  }
  busy(1);
  try {
    sourceBitmap = await readBitmap(file);
    setStatus(`Read ${file.name}, ${sourceBitmap.width} × ${sourceBitmap.height}.`);
    await setOriginal(fitPicture(sourceBitmap), null);
  } catch {
    setStatus(`Cannot read ${file.name} as a picture.`);
  }
  busy(-1);
}

// --- Texts typed or pasted in.

function parseLiteral(source) {
  let text = '';
  let i = 0;
  for (;;) {
    while (i < source.length && /\s/.test(source[i])) {
      i++;
    }
    if (i === source.length) {
      return { text };
    }
    if (source[i] !== '"') {
      return { error: `Not a C++ string literal: a quote was expected at offset ${i}.` };
    }
    for (i++; source[i] !== '"'; i++) {
      if (i >= source.length) {
        return { error: 'Not a C++ string literal: a string is not closed.' };
      }
      if (source[i] !== '\\') {
        text += source[i];
        continue;
      }
      const octal = /^[0-7]{1,3}/.exec(source.slice(i + 1));
      if (octal) {
        text += String.fromCharCode(parseInt(octal[0], 8));
        i += octal[0].length;
      } else if ('"\\\'?'.includes(source[i + 1])) {
        text += source[++i];
      } else {
        return { error: `Not a C++ string literal: unknown escape at offset ${i}.` };
      }
    }
    i++;
  }
}

function readPasted(source) {
  if (source.trimStart().startsWith('"')) {
    return parseLiteral(source);
  }
  // A text file ends in one newline, which is no part of the text.
  return { text: source.replace(/\r?\n$/, '') };
}

function describeFault(fault, where, text) {
  switch (fault) {
  case 1: {
    const code = text.codePointAt(where);
    return `Not a picture: the character at offset ${where} (U+${code.toString(16).toUpperCase()
      .padStart(4, '0')}) is not one of the text's digits, space to DEL (0x20 to 0x7F).`;
  }
  case 2:
    return `Not a picture: the text is too short; it ends after ${where} characters, before ` +
      'the picture does.';
  case 3:
    return `Not a picture: characters are left over; the picture is complete after ${where} ` +
      'characters.';
  case 4:
    return `Not a picture: too many colours; pixel ${where} (row ${Math.floor(where / side)}, ` +
      `column ${where % side}) would need a 97th colour slot.`;
  default:
    return `Not a picture (fault ${fault} at ${where}).`;
  }
}

async function showPasted() {
  busy(1);
  const error = $('paste-error');
  const read = readPasted($('paste').value);
  if (read.error) {
    error.textContent = read.error;
  } else if (read.text === '') {
    error.textContent = 'Paste a text first.';
  } else {
    const reply = await ask({ type: 'decode', text: read.text });
    if (reply.fault !== 0) {
      error.textContent = describeFault(reply.fault, reply.where, read.text);
    } else {
      error.textContent = '';
      sourceBitmap = null;
      await setOriginal(reply.rgb, read.text);
      setStatus(`Read a text of ${read.text.length} characters.`);
    }
  }
  busy(-1);
}

// --- Saving.

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

async function copyText() {
  const text = shownText();
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    $('text').select();
    document.execCommand('copy');
  }
  setStatus($('cxx').checked ? 'Copied the C++ literal.' : 'Copied the text.');
}

// --- Wiring.

function setLength(length) {
  $('length').value = length;
  $('length-number').value = length;
}

function wire() {
  $('file').addEventListener('change', (event) => {
    loadFile(event.target.files[0]);
    // Choosing the same file again, after a pasted text say, reads it again.
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    $('drop').classList.add('over');
  });
  document.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop').classList.remove('over');
    loadFile(event.dataTransfer.files[0]);
  });
  $('background').addEventListener('change', () => {
    if (sourceBitmap) {
      setOriginal(fitPicture(sourceBitmap), null);
    }
  });
  $('length').addEventListener('input', () => {
    $('length-number').value = $('length').value;
    selectMode('length');
    requestEncode();
  });
  $('length-number').addEventListener('input', () => {
    $('length').value = $('length-number').value;
    selectMode('length');
    requestEncode();
  });
  $('psnr').addEventListener('input', () => {
    selectMode('psnr');
    requestEncode();
  });
  for (const input of document.querySelectorAll('input[name="mode"]')) {
    input.addEventListener('change', requestEncode);
  }
  $('effort').addEventListener('input', requestEncode);
  $('cxx').addEventListener('change', showText);
  $('copy').addEventListener('click', copyText);
  $('download-text').addEventListener('click', () =>
    download(new Blob([`${shown.text}\n`], { type: 'text/plain' }), 'picture.txt'));
  $('download-png').addEventListener('click', () =>
    $('result').toBlob((blob) => download(blob, 'picture.png'), 'image/png'));
  $('show').addEventListener('click', showPasted);
}

async function start() {
  busy(1);
  wire();
  const reply = await ask({ type: 'start' });
  for (const input of [$('length'), $('length-number')]) {
    input.min = reply.shortest;
  }
  await setOriginal(reply.rgb, reply.embedded);
  setStatus('The program\'s own picture, decoded from its text.');
  busy(-1);
}

start();
