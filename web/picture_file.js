// Picture files as the worker reads them: the form and size from the first
// bytes, before anything is decoded, so that a file claiming billions of
// pixels is refused without a pixel decoded; PNGs decoded by fast-png (loaded
// before this script), to R G B A exactly as stored, a profile left to
// colour_file.js (the browser's decoders
// hand back premultiplied pixels, which lose the colour of translucent ones); and SVGs checked for the
// nesting of <use> that makes a small file expand without end, and given a
// size when they have none.
'use strict';

// The most pixels a picture may have: the browser holds them four bytes each,
// twice, so well below the command line's limit.
const maxPicturePixels = 50 * 1000 * 1000;
// The most elements an SVG may stand for once every <use> is expanded, and
// the longest SVG file read.
const maxSvgElements = 100000;
const maxSvgBytes = 16 << 20;
// The size an SVG is drawn at when it gives none of its own, and the most it
// is drawn at when it does.
const defaultSvgSide = 32;
const maxSvgSide = 1024;

class PictureFault extends Error {}

const ascii = (bytes, start, length) =>
  String.fromCharCode(...bytes.subarray(start, start + length));
const u16be = (b, i) => (b[i] << 8) | b[i + 1];
const u16le = (b, i) => b[i] | (b[i + 1] << 8);
const u24le = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
const u32be = (b, i) => ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
const i32le = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24);

function jpegSize(b) {
  for (let i = 2; i + 9 < b.length;) {
    if (b[i] !== 0xff) {
      return null;
    }
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    // Start of frame: every SOFn but DHT, JPG and DAC, which share the range.
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 &&
        marker !== 0xcc) {
      return { width: u16be(b, i + 7), height: u16be(b, i + 5) };
    }
    i += 2 + (marker >= 0xd0 && marker <= 0xd9 ? 0 : u16be(b, i + 2));
  }
  return null;
}

// A GIF's size: its screen's, or larger where a frame reaches beyond it, as
// browsers then draw the frame whole. Frames are looked for in `b` only.
function gifSize(b) {
  let width = u16le(b, 6);
  let height = u16le(b, 8);
  const table = (flags) => (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  const skipBlocks = (i) => {
    while (i < b.length && b[i] !== 0) {
      i += b[i] + 1;
    }
    return i + 1;
  };
  for (let i = 13 + table(b[10]); i < b.length;) {
    if (b[i] === 0x21) {
      i = skipBlocks(i + 2);
    } else if (b[i] === 0x2c && i + 10 <= b.length) {
      width = Math.max(width, u16le(b, i + 1) + u16le(b, i + 5));
      height = Math.max(height, u16le(b, i + 3) + u16le(b, i + 7));
      i = skipBlocks(i + 10 + table(b[i + 9]) + 1);
    } else {
      break;
    }
  }
  return { width, height };
}

function webpSize(b) {
  const chunk = ascii(b, 12, 4);
  if (chunk === 'VP8 ' && b[23] === 0x9d && b[24] === 0x01 && b[25] === 0x2a) {
    return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  }
  if (chunk === 'VP8L' && b[20] === 0x2f) {
    const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (chunk === 'VP8X') {
    return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  }
  return null;
}

// The form and size of a file from its first bytes: { form, width, height },
// the size null where the form keeps it elsewhere.
function sniff(b) {
  const at = (text, start = 0) => b.length >= start + text.length && ascii(b, start, text.length) === text;
  if (at('\x89PNG\r\n\x1a\n') && at('IHDR', 12)) {
    return { form: 'png', width: u32be(b, 16), height: u32be(b, 20) };
  }
  if (at('GIF87a') || at('GIF89a')) {
    return { form: 'gif', ...gifSize(b) };
  }
  if (b[0] === 0xff && b[1] === 0xd8) {
    return { form: 'jpeg', ...jpegSize(b) };
  }
  if (at('RIFF') && at('WEBP', 8)) {
    return { form: 'webp', ...webpSize(b) };
  }
  if (at('BM')) {
    return { form: 'bmp', width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) };
  }
  if (/^(\ufeff)?\s*<(\?xml|!--|!DOCTYPE|svg)/i.test(new TextDecoder().decode(b.subarray(0, 512))) &&
      new TextDecoder().decode(b).includes('<svg')) {
    return { form: 'svg' };
  }
  return { form: null };
}

function checkSize(width, height) {
  if (!(width >= 1 && height >= 1)) {
    throw new PictureFault('it has no pixels');
  }
  if (width * height > maxPicturePixels) {
    throw new PictureFault(`${width} × ${height} pixels is more than the ${maxPicturePixels / 1e6} ` +
      'million the page reads');
  }
}

// --- PNG

const adam7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2],
  [0, 1, 1, 2]];

// The PNG's header and its compressed pixel data, its chunks in order.
function pngParts(b) {
  const view = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const compressed = [];
  for (let i = 8; i + 8 <= b.length;) {
    const length = view.getUint32(i);
    const type = ascii(b, i + 4, 4);
    if (type === 'IDAT') {
      compressed.push(b.subarray(i + 8, i + 8 + length));
    } else if (type === 'IEND') {
      break;
    }
    i += 12 + length;
  }
  return { width: view.getUint32(16), height: view.getUint32(20), depth: b[24], colourType: b[25],
    interlaced: b[28] === 1, compressed };
}

// How many bytes the pixel data of a PNG with this header inflates to: a
// filter byte and the packed samples of each row of each pass.
function pngDataLength({ width, height, depth, colourType, interlaced }) {
  const samples = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  if (samples === undefined || ![1, 2, 4, 8, 16].includes(depth)) {
    throw new PictureFault('its header is not one of PNG\'s');
  }
  const bitsPerPixel = samples * depth;
  return (interlaced ? adam7 : [[0, 0, 1, 1]]).reduce((sum, [x0, y0, dx, dy]) => {
    const columns = Math.ceil((width - x0) / dx);
    const rows = Math.ceil((height - y0) / dy);
    return sum + (columns > 0 && rows > 0 ? rows * (1 + Math.ceil((columns * bitsPerPixel) / 8)) : 0);
  }, 0);
}

// Inflates the pixel data only to count it, refusing other than `limit`
// bytes: the decoder keeps all it inflates, so that a small file inflating to
// gigabytes would take the worker's memory.
async function checkInflatedLength(compressed, limit) {
  const reader = new Blob(compressed).stream().pipeThrough(new DecompressionStream('deflate'))
    .getReader();
  for (let length = 0; ;) {
    let part;
    try {
      part = await reader.read();
    } catch {
      throw new PictureFault('its compressed data is damaged');
    }
    if (part.done) {
      if (length < limit) {
        throw new PictureFault('its pixel data ends early');
      }
      return;
    }
    length += part.value.length;
    if (length > limit) {
      await reader.cancel();
      throw new PictureFault('its compressed data is longer than its size says');
    }
  }
}

// The 8-bit value of a sample `depth` bits deep, as libvips makes it: the
// high byte of 16 bits, fewer bits scaled to the full range.
const to8 = (value, depth) => (depth === 16 ? value >> 8 : (value * 255) / ((1 << depth) - 1));

// Decodes a PNG to { width, height, rgba }, 8 bits a channel, alpha not
// premultiplied. Gamma is not applied, as libvips applies none: the pixels
// are as stored, a profile not yet applied. Returns null for the browser to
// decode an interlaced PNG of fewer than 8 bits a sample, which fast-png
// misreads: exactly but for translucent colours, which come back
// premultiplied.
async function decodePng(b) {
  const header = pngParts(b);
  checkSize(header.width, header.height);
  if (header.interlaced && header.depth < 8) {
    return null;
  }
  await checkInflatedLength(header.compressed, pngDataLength(header));
  let png;
  try {
    png = fastPng.decode(b);
  } catch (error) {
    throw new PictureFault(`it is damaged (${error.message})`);
  }
  const { width, height, depth, channels, data, palette, transparency } = png;
  const alpha = channels === 2 || channels === 4;
  // Samples of fewer than 8 bits come packed, each row from a new byte.
  const rowBits = 8 * Math.ceil((width * depth * channels) / 8);
  const sample = (x, y, s) => {
    if (depth >= 8) {
      return data[(y * width + x) * channels + s];
    }
    const bit = y * rowBits + (x * channels + s) * depth;
    return (data[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
  };
  const rgba = new Uint8Array(4 * width * height);
  const values = new Array(channels);
  for (let y = 0, out = 0; y < height; y++) {
    for (let x = 0; x < width; x++, out += 4) {
      for (let s = 0; s < channels; s++) {
        values[s] = sample(x, y, s);
      }
      if (palette !== undefined) {
        const colour = palette[values[0]];
        if (colour === undefined) {
          throw new PictureFault('a pixel is beyond its palette');
        }
        rgba.set(colour, out);
        rgba[out + 3] = colour.length === 4 ? colour[3] : 255;
        continue;
      }
      for (let c = 0; c < 3; c++) {
        rgba[out + c] = to8(values[channels <= 2 ? 0 : c], depth);
      }
      rgba[out + 3] = alpha ? to8(values[channels - 1], depth)
        : transparency !== undefined && transparency.every((key, c) => key === values[c]) ? 0 : 255;
    }
  }
  return { width, height, rgba };
}

// --- SVG

// Checks that an SVG stays small once its <use> elements are expanded, and
// returns it with the size it is to be drawn at on its root: its own, made
// smaller past maxSvgSide, or the default when it gives none in pixels.
function checkSvg(source) {
  const tags = /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<[?!][^>]*>|<(\/?)([A-Za-z_][\w:.-]*)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>/g;
  const attribute = (attributes, name) =>
    new RegExp(`(?:^|\\s)${name}\\s*=\\s*("([^"]*)"|'([^']*)')`).exec(attributes);
  const root = { children: [] };
  const stack = [root];
  const byId = new Map();
  let svg = null;
  for (const match of source.matchAll(tags)) {
    const [, closing, name, attributes, selfClosing] = match;
    if (name === undefined) {
      continue;
    }
    if (closing) {
      if (stack.length > 1) {
        stack.pop();
      }
      continue;
    }
    const id = attribute(attributes, 'id');
    const href = /^(use|[\w-]+:use)$/.test(name) ? attribute(attributes, '(?:xlink:)?href') : null;
    const node = { children: [], use: href ? (href[2] ?? href[3]).replace(/^#/, '') : null };
    if (id) {
      byId.set(id[2] ?? id[3], node);
    }
    if (svg === null && /(^|:)svg$/.test(name)) {
      svg = { match, attributes };
    }
    stack.at(-1).children.push(node);
    if (!selfClosing) {
      stack.push(node);
    }
  }
  if (svg === null) {
    throw new PictureFault('it has no <svg> element');
  }

  // Elements each node stands for, children and what it uses included.
  const counted = new Map();
  const counting = new Set();
  const count = (node) => {
    if (counted.has(node)) {
      return counted.get(node);
    }
    if (counting.has(node)) {
      throw new PictureFault('its <use> elements refer to themselves');
    }
    counting.add(node);
    let total = 1;
    for (const child of node.children) {
      total += count(child);
    }
    const used = node.use !== null ? byId.get(node.use) : undefined;
    if (used !== undefined) {
      total += count(used);
    }
    counting.delete(node);
    const capped = Math.min(total, maxSvgElements + 1);
    counted.set(node, capped);
    return capped;
  };
  // Deep trees are walked iteratively from the leaves up first, so that the
  // recursion above stays shallow.
  const order = [];
  for (const pending = [root]; pending.length > 0;) {
    const node = pending.pop();
    order.push(node);
    pending.push(...node.children);
  }
  for (const node of order.reverse()) {
    count(node);
  }
  if (count(root) > maxSvgElements) {
    throw new PictureFault(`its <use> elements expand to more than ${maxSvgElements} elements`);
  }

  const pixels = (name) => {
    const value = attribute(svg.attributes, name);
    const number = value && /^\s*([\d.]+)\s*(px)?\s*$/.exec(value[2] ?? value[3]);
    return number ? Math.round(Number(number[1])) : null;
  };
  let width = pixels('width');
  let height = pixels('height');
  let viewBox = '';
  if (width === null || height === null || width < 1 || height < 1) {
    width = defaultSvgSide;
    height = defaultSvgSide;
  } else if (attribute(svg.attributes, 'viewBox') === null) {
    // Drawn smaller, its own size becomes its view, so that it scales
    // rather than being cut.
    viewBox = ` viewBox="0 0 ${width} ${height}"`;
  }
  // No more pixels than the fit can use: it comes to 32 x 32 in the end.
  const scale = Math.min(1, maxSvgSide / Math.max(width, height));
  width = Math.max(1, Math.round(width * scale));
  height = Math.max(1, Math.round(height * scale));
  const sized = `${svg.attributes.replace(/(^|\s)(width|height)\s*=\s*("[^"]*"|'[^']*')/g, '')
  } width="${width}" height="${height}"${viewBox}`;
  const at = svg.match.index + 1 + svg.match[2].length;
  return {
    width,
    height,
    source: source.slice(0, at) + sized + source.slice(at + svg.attributes.length),
  };
}
