// The page: takes pictures and texts, asks the worker to read and code them,
// and shows the original beside what the text decodes to. All codec work is
// the library's, in WebAssembly, and every file is read in worker.js; only
// SVGs, which no worker can draw, are drawn from here, in a frame.
'use strict';

const side = 32;
// What picturetext encodes within by default: the program's own text's
// length, learnt from that text when the codec starts.
let defaultLength;

const $ = (id) => document.getElementById(id);
const worker = new Worker('worker.js');

let nextId = 1;
const replies = new Map();
function ask(message, transfer = []) {
  const id = nextId++;
  worker.postMessage({ ...message, id }, transfer);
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
let fromFile = false; // whether the worker holds the file it came from, to refit it
let shown = null; // { text, literal, rgb, psnr, colours } of the right-hand picture

// With black clear, black pixels are left clear, so that the checkerboard
// behind the canvas shows through them.
function drawPicture(canvas, rgb) {
  const clear = $('clear').checked;
  const image = new ImageData(side, side);
  for (let i = 0; i < side * side; i++) {
    const pixel = rgb.subarray(3 * i, 3 * i + 3);
    image.data.set(pixel, 4 * i);
    image.data[4 * i + 3] = clear && pixel.every((channel) => channel === 0) ? 0 : 255;
  }
  canvas.classList.toggle('clear', clear);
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
  // Only the safe form has room for the declaration.
  $('clear-note').textContent = $('clear').checked && !result.safe
    ? 'A plain text cannot say that black is clear: keep that beside it, or write the safe form.' : '';
  showText();
}

function showBackground(background) {
  $('background-used').textContent = background === null ? ''
    : `Background ${background}${$('background-auto').checked ? ' (automatic)' : ''}`;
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

function formChoice() {
  return { safe: $('safe').checked, clear: $('clear').checked };
}

function currentRequest() {
  const mode = document.querySelector('input[name="mode"]:checked').value;
  const value = mode === 'length' ? Number($('length-number').value) : Number($('psnr').value);
  return { type: 'encode', rgb: original, mode, value, effort: Number($('effort').value), ...formChoice() };
}

// What is wrong with the request, in words, or null.
function requestFault(request) {
  const inputs = [[$('effort'), 'an effort', '']];
  if (request.mode === 'length') {
    inputs.push([$('length-number'), 'a length', ' characters']);
  } else if (request.mode === 'psnr') {
    inputs.push([$('psnr'), 'a PSNR', ' dB']);
  }
  for (const [input, name, unit] of inputs) {
    if (!input.checkValidity() || input.value === '' || !Number.isFinite(Number(input.value))) {
      const step = input.step && input.step !== '1' ? ` in steps of ${input.step}` : '';
      return `Give ${name} from ${input.min} to ${input.max}${unit}${step}.`;
    }
  }
  return null;
}

async function requestEncode() {
  if (original === null) {
    return;
  }
  const request = currentRequest();
  const fault = requestFault(request);
  if (fault !== null) {
    setStatus(fault);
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
    } else if (reply.fault) {
      setStatus(`Not coded: ${reply.fault}.`);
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
// else it is coded the way picturetext does by default: exactly when that
// text is no longer than the program's own, else within the program's length.
async function setOriginal(rgb, given) {
  busy(1);
  original = rgb;
  drawPicture($('original'), rgb);
  const exact = await ask({ type: 'encode', mode: 'exact', rgb, ...formChoice() });
  const exactMode = $('mode-exact');
  exactMode.disabled = exact.text === undefined;
  $('exact-note').textContent = exact.text === undefined ? `(not this picture: ${exact.fault})`
    : `(${exact.text.length} characters)`;
  if (given) {
    const { literal } = await ask({ type: 'literal', text: given });
    // A text read, safe or not, comes back as the plain text it spells.
    showResult({ ...exact, text: given, literal, safe: false });
  } else if (exact.text !== undefined && exact.plainLength <= defaultLength) {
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

// --- Pictures from files: read and fitted to 32 x 32 in the worker, by the
// library's fit, as picturetext does; an SVG is checked and sized there and
// drawn here, in a frame of its own.

function fitChoice() {
  return { fit: $('fit').value, background: $('background-auto').checked ? 'auto'
    : $('background').value, clear: $('clear').checked };
}

// How long an SVG may take to draw: as long as picturetext gives a picture to
// be read.
const svgTimeLimit = 10; // seconds

// An SVG is drawn in a sandboxed frame, which Chromium runs in a process of
// its own: an SVG that takes minutes to draw (filters can) then holds that
// process and not the page, and removing the frame ends its work.
const svgDrawer = `<script>
onmessage = async (event) => {
  const { svg, width, height } = event.data;
  const [reply] = event.ports;
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0, width, height);
    const rgba = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
    reply.postMessage({ rgba }, [rgba.buffer]);
  } catch {
    reply.postMessage({ failure: 'unreadable' });
  } finally {
    URL.revokeObjectURL(url);
  }
};
</script>`;

// The SVG's pixels, R G B A at width x height, as { rgba }; or why there are
// none, as the worker's replies say it.
async function drawSvg(svg, width, height) {
  const frame = document.createElement('iframe');
  frame.sandbox = 'allow-scripts';
  frame.hidden = true;
  frame.srcdoc = svgDrawer;
  const channel = new MessageChannel();
  let timer;
  const drawn = new Promise((resolve) => {
    channel.port1.onmessage = (event) => resolve(event.data);
    timer = setTimeout(() => resolve({ refused: `drawing it took more than ${svgTimeLimit} seconds` }),
      svgTimeLimit * 1000);
  });
  // Its origin is no one's, so the message cannot name it.
  frame.onload = () => frame.contentWindow.postMessage({ svg, width, height }, '*', [channel.port2]);
  document.body.append(frame);
  try {
    return await drawn;
  } finally {
    clearTimeout(timer);
    channel.port1.close();
    frame.remove();
  }
}

// Shows what the worker read from a file: a fitted picture, or a text, or
// why it was refused.
async function takeRead(reply, name) {
  if (reply.refused || reply.failure) {
    setStatus(reply.refused ? `Cannot read ${name}: ${reply.refused}.`
      : `Cannot read ${name} as a picture.`);
    return;
  }
  $('paste-error').textContent = '';
  fromFile = reply.text === undefined;
  showBackground(fromFile ? reply.background : null);
  await setOriginal(reply.rgb, reply.text ?? null);
  if (!fromFile) {
    setStatus(`Read a text of ${reply.text.length} characters from ${name}.`);
  }
}

async function loadFile(file) {
  if (!file) {
    return;
  }
  busy(1);
  setStatus(`Reading ${file.name}…`);
  let reply = await ask({ type: 'read', file, ...fitChoice() });
  if (reply.svg !== undefined) {
    const { width, height } = reply;
    const { rgba, ...fault } = await drawSvg(reply.svg, width, height);
    reply = rgba ? await ask({ type: 'drawn', rgba, width, height, ...fitChoice() }, [rgba.buffer]) : fault;
  }
  await takeRead(reply, file.name);
  busy(-1);
}

async function refit() {
  $('background').disabled = $('background-auto').checked;
  if (fromFile) {
    busy(1);
    const reply = await ask({ type: 'fit', ...fitChoice() });
    if (reply.failure) {
      setStatus(`The codec failed: ${reply.failure}`);
    } else {
      showBackground(reply.background);
      await setOriginal(reply.rgb, null);
    }
    busy(-1);
  }
}

// --- Texts typed or pasted in.

async function showPasted() {
  busy(1);
  const error = $('paste-error');
  const pasted = $('paste').value;
  if (pasted === '') {
    error.textContent = 'Paste a text first.';
  } else {
    // The worker reads it as picturetext does a file: the text as it stands
    // with any line end, or the C++ literal --cxx writes.
    const reply = await ask({ type: 'decode', text: pasted });
    if (reply.fault) {
      error.textContent = `Not a picture: ${reply.fault}.`;
    } else {
      error.textContent = '';
      fromFile = false;
      showBackground(null);
      await setOriginal(reply.rgb, reply.text);
      setStatus(`Read a text of ${reply.text.length} characters.`);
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
  for (const id of ['background', 'background-auto', 'fit']) {
    $(id).addEventListener('change', refit);
  }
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
  $('safe').addEventListener('change', requestEncode);
  $('clear').addEventListener('change', () => {
    if (fromFile) {
      refit();
    } else if (original !== null) {
      drawPicture($('original'), original);
      requestEncode();
    }
  });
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
  defaultLength = reply.embedded.length;
  for (const input of [$('length'), $('length-number')]) {
    input.min = reply.shortest;
  }
  await setOriginal(reply.rgb, reply.embedded);
  setStatus('The program\'s own picture, decoded from its text.');
  busy(-1);
}

start();
