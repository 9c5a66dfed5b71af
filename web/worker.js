// Runs the library (WebAssembly of its C interface, include/picturetext/picturetext.h)
// and reads picture files off the page's thread, so that neither a long
// search nor a hostile file freezes the page. One message in, one message
// out, in order.
'use strict';
importScripts('codec.js', 'fast_png.js', 'picture_file.js', 'colour_file.js');

const pictureBytes = 32 * 32 * 3;
const fits = { contain: 0, cover: 1, stretch: 2 };

// Each call fills these, allocated once in the module's memory: the
// picture, a text, and a size_t, long, int or double that a call gives back.
let codec, rgb, text, capacity, wordAt, lengthAt, psnrAt, coloursAt;
// The picture file last read, R G B A at its own size, kept for refitting;
// a file refused leaves it as it was, as the page does.
let source = null;

const ready = createCodec().then((module) => {
  codec = module;
  capacity = codec._picturetext_max_text_length() + 1;
  rgb = codec._malloc(pictureBytes);
  text = codec._malloc(capacity);
  wordAt = codec._malloc(4);
  lengthAt = codec._malloc(4);
  psnrAt = codec._malloc(8);
  coloursAt = codec._malloc(4);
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

// The module's malloc gives 0 when its memory can grow no further, and the
// worker goes on serving the page after saying so.
function withRoom(bytes, use, what = 'the call') {
  const pointer = codec._malloc(bytes);
  if (pointer === 0) {
    throw new Error(`not enough memory for ${what} (${bytes} bytes)`);
  }
  try {
    return use(pointer);
  } finally {
    codec._free(pointer);
  }
}

function withBytes(bytes, use, what) {
  return withRoom(Math.max(bytes.length, 1), (pointer) => {
    codec.HEAPU8.set(bytes, pointer);
    return use(pointer);
  }, what);
}

const latin1 = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));

// The library's own words for a status.
function messageOf(status, where, bytes = new Uint8Array()) {
  return withBytes(bytes, (pointer) => {
    const room = 256;
    return withRoom(room, (out) => {
      codec._picturetext_message(status, where, pointer, bytes.length, out, room);
      return cString(out);
    });
  });
}

function picture() {
  return codec.HEAPU8.slice(rgb, rgb + pictureBytes);
}

// The text as picturetext --cxx writes it, by the same library.
function literalOf(s) {
  return withBytes(latin1(s), (pointer) => {
    const room = codec._picturetext_cxx_literal(pointer, s.length, 0, 0) + 1;
    return withRoom(room, (out) => {
      codec._picturetext_cxx_literal(pointer, s.length, out, room);
      return cString(out);
    });
  });
}

function literal(message) {
  return { literal: literalOf(message.text) };
}

// The text some bytes hold, by the library's one rule for reading a text,
// and its picture; or the fault in the library's words.
function readTextBytes(bytes) {
  return withRoom(bytes.length + 1, (out) => {
    const status = withBytes(bytes, (pointer) => codec._picturetext_read_text(pointer, bytes.length,
      out, bytes.length + 1, lengthAt, wordAt));
    const length = codec.HEAPU32[lengthAt >> 2];
    if (status !== 0) {
      return { fault: messageOf(status, codec.HEAPU32[wordAt >> 2], bytes.subarray(0, length)) };
    }
    codec._picturetext_decode(out, length, rgb, wordAt);
    return { text: bytesToText(out, length), rgb: picture() };
  });
}

// A text pasted as the command line reads a file: its bytes, UTF-8 for what
// is not ASCII, so that a fault names the same byte at the same offset.
function decode(message) {
  return readTextBytes(new TextEncoder().encode(message.text));
}

// The safe form of a plain text, declaring black clear when `clear` is set.
function safeOf(plainAt, length, clear) {
  const room = codec._picturetext_safe_length(length) + 1;
  return withRoom(room, (out) => {
    codec._picturetext_safe_text(plainAt, length, clear ? 1 : 0, out, room, lengthAt, wordAt);
    return bytesToText(out, codec.HEAPU32[lengthAt >> 2]);
  });
}

// The longest plain text whose safe form fits in `length`, as picturetext
// counts --max-length of a safe text.
function plainBudget(length) {
  let plain = length;
  while (plain > 0 && codec._picturetext_safe_length(plain) > length) {
    plain--;
  }
  return plain;
}

// Effort 0 is the library's default, and one thread leaves the page's
// other work its core.
function encode(message) {
  codec.HEAPU8.set(message.rgb, rgb);
  const budget = message.mode !== 'length' ? 0 : message.safe ? plainBudget(message.value) : message.value;
  const started = performance.now();
  const status = codec._picturetext_encode_plain(rgb, budget,
    message.mode === 'psnr' ? message.value : 0, message.mode === 'exact' ? 1 : 0,
    message.effort ?? 0, 1, text, capacity, lengthAt, psnrAt, coloursAt, wordAt);
  const milliseconds = performance.now() - started;
  if (status !== 0) {
    return { fault: messageOf(status, codec.HEAPU32[wordAt >> 2]), milliseconds };
  }
  const length = codec.HEAPU32[lengthAt >> 2];
  // What the text decodes to is what the page shows.
  codec._picturetext_decode(text, length, rgb, wordAt);
  const coded = message.safe ? safeOf(text, length, message.clear) : bytesToText(text, length);
  return {
    text: coded,
    literal: literalOf(coded),
    safe: Boolean(message.safe),
    plainLength: length,
    rgb: picture(),
    psnr: codec.HEAPF64[psnrAt >> 3],
    colours: codec.HEAP32[coloursAt >> 2],
    milliseconds,
  };
}

// Fits the picture last read to 32 x 32 through the library into `into`;
// a status.
function fitInto(message, background, into) {
  return withBytes(source.rgba, (pointer) => codec._picturetext_fit(pointer, source.width,
    source.height, 4, fits[message.fit], background, into, wordAt),
    `a ${source.width} x ${source.height} picture`);
}

// Fits the picture last read to 32 x 32 through the library, the
// background spelt as picturetext's --background takes it. With black
// clear, as picturetext --transparent: fitted over black and over white,
// whose difference tells each pixel's alpha, and brought to colours where
// black is clear.
function fit(message) {
  const spelling = latin1(message.background);
  let status = withBytes(spelling, (pointer) => codec._picturetext_parse_colour(pointer,
    spelling.length, wordAt));
  if (status !== 0) {
    return { failure: `no such background: ${message.background}` };
  }
  const background = codec.HEAP32[wordAt >> 2];
  status = fitInto(message, background, rgb);
  if (status !== 0) {
    return { failure: messageOf(status, 0) };
  }
  const used = codec.HEAP32[wordAt >> 2];
  if (message.clear) {
    status = withRoom(pictureBytes, (overBlack) => withRoom(pictureBytes, (overWhite) =>
      fitInto(message, 0x000000, overBlack) || fitInto(message, 0xffffff, overWhite) ||
        codec._picturetext_clear_black(overBlack, overWhite, rgb)));
    if (status !== 0) {
      return { failure: messageOf(status, 0) };
    }
  }
  return { width: source.width, height: source.height, rgb: picture(),
    background: `#${used.toString(16).padStart(6, '0')}` };
}

// Turned upright by its EXIF orientation, its colours as stored: a profile
// is applied afterwards by the readers' own conversion (colour_file.js),
// never by the browser's colour engine.
async function decodeByBrowser(blob) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none',
      imageOrientation: 'from-image' });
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
// one. No input holding a text is five times as long as the longest text:
// even as literals, a character takes at most four and a line three more.
async function readText(file) {
  if (file.size > 5 * (capacity - 1)) {
    throw new PictureFault('it is neither a picture nor a text');
  }
  const read = readTextBytes(new Uint8Array(await file.arrayBuffer()));
  if (read.fault) {
    throw new PictureFault(`it is neither a picture nor a text (${read.fault})`);
  }
  return read;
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
    const bytes = new Uint8Array(await file.arrayBuffer());
    const facts = await colourFacts(found.form, bytes);
    source = facts.cmyk ? await decodeCmykJpeg(bytes, facts)
      : await withProfile((found.form === 'png' ? await decodePng(bytes) : null) ??
        await decodeByBrowser(file), facts);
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
  const shortest = codec._picturetext_shortest_length();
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
