// Runs the library (WebAssembly of its C interface, include/picturetext/picturetext.h)
// and reads picture files off the page's thread, so that neither a long
// search nor a hostile file freezes the page. One message in, one message
// out, in order.
'use strict';
importScripts('codec.js', 'fast_png.js', 'picture_file.js');

const pictureBytes = 32 * 32 * 3;
const fits = { contain: 0, cover: 1, stretch: 2 };
const autoBackground = -1;
// Offsets into the interface's structs, as web/codec_api.cpp asserts them.
const options = { size: 32, maxLength: 0, minPsnr: 8, exact: 16, effort: 20, threads: 24 };
const result = { size: 24, length: 0, psnr: 8, colours: 16, where: 20 };

// Each call fills these, allocated once in the module's memory.
let codec, rgb, text, capacity, optionsAt, resultAt, wordAt;
// The picture file last read, R G B A at its own size, kept for refitting;
// a file refused leaves it as it was, as the page does.
let source = null;

const ready = createCodec().then((module) => {
  codec = module;
  capacity = codec._textCapacity();
  rgb = codec._malloc(pictureBytes);
  text = codec._malloc(capacity);
  optionsAt = codec._malloc(options.size);
  resultAt = codec._malloc(result.size);
  wordAt = codec._malloc(4);
});

function bytesToText(pointer, length) {
  let s = '';
  for (const byte of codec.HEAPU8.subarray(pointer, pointer + length)) {
    s += String.fromCharCode(byte);
  }
  return s;
}

function cString(pointer) {
  return bytesToText(pointer, codec.HEAPU8.indexOf(0, pointer) - pointer);
}

function withBytes(bytes, use) {
  const pointer = codec._malloc(Math.max(bytes.length, 1));
  codec.HEAPU8.set(bytes, pointer);
  try {
    return use(pointer);
  } finally {
    codec._free(pointer);
  }
}

const latin1 = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));

// The library's own words for a status.
function messageOf(status, where, bytes = new Uint8Array()) {
  return withBytes(bytes, (pointer) => {
    const room = 256;
    const out = codec._malloc(room);
    codec._picturetext_message(status, where, pointer, bytes.length, out, room);
    const message = cString(out);
    codec._free(out);
    return message;
  });
}

function picture() {
  return codec.HEAPU8.slice(rgb, rgb + pictureBytes);
}

// The text as picturetext --cxx writes it, by the same C++.
function literalOf(s) {
  return withBytes(latin1(s), (pointer) => {
    // Each character takes at most four (\177), each line three more.
    const room = 5 * s.length + 16;
    const out = codec._malloc(room);
    const length = codec._cxxLiteralOf(pointer, s.length, out, room);
    const literal = bytesToText(out, length);
    codec._free(out);
    return literal;
  });
}

function literal(message) {
  return { literal: literalOf(message.text) };
}

// A text as the command line reads a file: its bytes, UTF-8 for what is not
// ASCII, so that a fault names the same byte at the same offset.
function decode(message) {
  const bytes = new TextEncoder().encode(message.text);
  const status = withBytes(bytes, (pointer) => codec._picturetext_decode(pointer, bytes.length, rgb,
    wordAt));
  const where = codec.HEAPU32[wordAt >> 2];
  if (status !== 0) {
    return { fault: messageOf(status, where, bytes) };
  }
  return { rgb: picture() };
}

function encode(message) {
  codec._picturetext_default_options(optionsAt);
  const field = (offset) => optionsAt + offset;
  codec.HEAPU32[field(options.maxLength) >> 2] = message.mode === 'length' ? message.value : 0;
  codec.HEAPF64[field(options.minPsnr) >> 3] = message.mode === 'psnr' ? message.value : 0;
  codec.HEAP32[field(options.exact) >> 2] = message.mode === 'exact' ? 1 : 0;
  codec.HEAP32[field(options.effort) >> 2] = message.effort ?? codec.HEAP32[field(options.effort) >> 2];
  codec.HEAP32[field(options.threads) >> 2] = 1;
  codec.HEAPU8.set(message.rgb, rgb);
  const started = performance.now();
  const status = codec._picturetext_encode(rgb, optionsAt, text, capacity, resultAt);
  const milliseconds = performance.now() - started;
  if (status !== 0) {
    return { fault: messageOf(status, codec.HEAPU32[(resultAt + result.where) >> 2]), milliseconds };
  }
  const length = codec.HEAPU32[(resultAt + result.length) >> 2];
  const coded = bytesToText(text, length);
  // What the text decodes to is what the page shows.
  codec._picturetext_decode(text, length, rgb, wordAt);
  return {
    text: coded,
    literal: literalOf(coded),
    rgb: picture(),
    psnr: codec.HEAPF64[(resultAt + result.psnr) >> 3],
    colours: codec.HEAP32[(resultAt + result.colours) >> 2],
    milliseconds,
  };
}

// Fits the picture last read to 32 x 32 through the library.
function fit(message) {
  const background = message.background === 'auto' ? autoBackground
    : parseInt(message.background.slice(1), 16);
  const status = withBytes(source.rgba, (pointer) => codec._picturetext_fit(pointer, source.width,
    source.height, 4, fits[message.fit], background, rgb, wordAt));
  if (status !== 0) {
    return { failure: messageOf(status, 0) };
  }
  const used = codec.HEAP32[wordAt >> 2];
  return { width: source.width, height: source.height, rgb: picture(),
    background: `#${used.toString(16).padStart(6, '0')}` };
}

async function decodeByBrowser(blob) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  } catch {
    throw new PictureFault('the browser cannot decode it');
  }
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return { width: canvas.width, height: canvas.height,
    rgba: new Uint8Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer) };
}

// A file in no picture form, taken as a text as picturetext decode takes
// one: one newline may end it.
async function readText(file) {
  if (file.size > codec._textCapacity()) {
    throw new PictureFault('it is neither a picture nor a text');
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const length = bytes.length - (bytes.at(-1) === 0x0a ? 1 : 0);
  const status = withBytes(bytes, (pointer) => codec._picturetext_decode(pointer, length, rgb, wordAt));
  if (status !== 0) {
    const fault = messageOf(status, codec.HEAPU32[wordAt >> 2], bytes.subarray(0, length));
    throw new PictureFault(`it is neither a picture nor a text (${fault})`);
  }
  return { text: new TextDecoder().decode(bytes.subarray(0, length)), rgb: picture() };
}

// Reads a picture file: its size from its header first, refused when too
// large; then its pixels. An SVG comes back to the page to be drawn (no
// worker can), once checked and sized. A text comes back decoded.
async function read(message) {
  const file = message.file;
  try {
    const head = new Uint8Array(await file.slice(0, 1 << 20).arrayBuffer());
    const found = sniff(head);
    if (found.form === null) {
      return await readText(file);
    }
    if (found.form === 'svg') {
      if (file.size > maxSvgBytes) {
        throw new PictureFault(`an SVG of more than ${maxSvgBytes >> 20} MB is not read`);
      }
      const svg = checkSvg(await file.text());
      return { svg: svg.source, width: svg.width, height: svg.height };
    }
    if (found.width === undefined || found.width === null) {
      throw new PictureFault(`its ${found.form.toUpperCase()} header gives no size`);
    }
    checkSize(found.width, found.height);
    source = (found.form === 'png' ? await decodePng(new Uint8Array(await file.arrayBuffer())) : null) ??
      await decodeByBrowser(file);
  } catch (error) {
    if (error instanceof PictureFault) {
      return { refused: error.message };
    }
    throw error;
  }
  return fit(message);
}

// Takes pixels the page drew (an SVG) as the picture last read.
function drawn(message) {
  source = { width: message.width, height: message.height, rgba: message.rgba };
  return fit(message);
}

function start() {
  const embedded = cString(codec._embeddedText());
  const shortest = (() => {
    codec._picturetext_default_options(optionsAt);
    codec.HEAPU32[optionsAt >> 2] = 1;
    codec._picturetext_encode(rgb, optionsAt, text, capacity, resultAt);
    return codec.HEAPU32[(resultAt + result.where) >> 2];
  })();
  return { embedded, shortest, version: cString(codec._picturetext_version()),
    ...decode({ text: embedded }) };
}

const handlers = { start, decode, encode, literal, read, drawn, fit };

self.onmessage = async (event) => {
  await ready;
  const message = event.data;
  let reply;
  try {
    reply = await handlers[message.type](message);
  } catch (error) {
    reply = { failure: String(error) };
  }
  self.postMessage({ id: message.id, type: message.type, ...reply });
};
