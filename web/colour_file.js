// A picture file's colours, taken to sRGB as picturetext's readers take
// them: the ICC profile read from the file's own bytes (PNG iCCP, JPEG APP2
// ICC_PROFILE segments, WebP ICCP), and the samples, undecoded in colour,
// converted by the readers' own conversion (imageio/colour_profile.cpp over
// lcms2) compiled to WebAssembly in colour.js. That module is loaded only for
// a file with a profile or in CMYK, so that the page stays small for the rest.
// A CMYK JPEG, which a browser hands back only as RGB, is decoded by
// libjpeg-turbo in the same module, and turned upright here by its EXIF
// orientation. Loaded after picture_file.js, whose helpers it uses.
'use strict';

let colourModule = null;

async function colourCodec() {
  if (colourModule === null) {
    importScripts('colour.js');
    colourModule = createColour();
  }
  return colourModule;
}

// The most a PNG's profile inflates to, as libpng allows a chunk by default;
// past it the profile is not used.
const maxProfileBytes = 8000000;

// Inflated zlib data, or null past maxProfileBytes.
async function inflated(bytes) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'))
    .getReader();
  const parts = [];
  for (let length = 0; ;) {
    const part = await reader.read();
    if (part.done) {
      return new Uint8Array(await new Blob(parts).arrayBuffer());
    }
    length += part.value.length;
    if (length > maxProfileBytes) {
      await reader.cancel();
      return null;
    }
    parts.push(part.value);
  }
}

// The profile of a PNG: its iCCP chunk's, inflated; null without one or
// when it does not inflate.
async function pngProfile(b) {
  const view = new DataView(b.buffer, b.byteOffset, b.byteLength);
  for (let i = 8; i + 8 <= b.length;) {
    const length = view.getUint32(i);
    const type = ascii(b, i + 4, 4);
    if (type === 'iCCP') {
      const data = b.subarray(i + 8, Math.min(b.length, i + 8 + length));
      const end = data.indexOf(0);
      if (end < 0 || data[end + 1] !== 0) {
        return null;
      }
      try {
        return await inflated(data.subarray(end + 2));
      } catch {
        return null;
      }
    }
    if (type === 'IDAT' || type === 'IEND') {
      return null;
    }
    i += 12 + length;
  }
  return null;
}

// A JPEG's segments before its scan, each { marker, data }.
function jpegSegments(b) {
  const segments = [];
  for (let i = 2; i + 4 <= b.length;) {
    if (b[i] !== 0xff) {
      break;
    }
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    if (marker === 0xda || marker === 0xd9) {
      break;
    }
    const length = u16be(b, i + 2);
    segments.push({ marker, data: b.subarray(i + 4, Math.min(b.length, i + 2 + length)) });
    i += 2 + length;
  }
  return segments;
}

const iccTag = 'ICC_PROFILE\0';

// A JPEG's profile, its APP2 ICC_PROFILE segments joined in their order.
function jpegProfile(segments) {
  const parts = segments.filter(({ marker, data }) => marker === 0xe2 && data.length > 14 &&
    ascii(data, 0, iccTag.length) === iccTag).sort((a, b) => a.data[12] - b.data[12]);
  if (parts.length === 0) {
    return null;
  }
  const profile = new Uint8Array(parts.reduce((sum, { data }) => sum + data.length - 14, 0));
  let at = 0;
  for (const { data } of parts) {
    profile.set(data.subarray(14), at);
    at += data.length - 14;
  }
  return profile;
}

// A JPEG's colour channels as its frame header gives them.
function jpegComponents(segments) {
  const frame = segments.find(({ marker }) => marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 &&
    marker !== 0xc8 && marker !== 0xcc);
  return frame === undefined ? 0 : frame.data[5];
}

// The EXIF orientation in a JPEG's APP1, 1 (upright) when there is none.
function jpegOrientation(segments) {
  const exif = segments.find(({ marker, data }) => marker === 0xe1 && data.length > 14 &&
    ascii(data, 0, 6) === 'Exif\0\0');
  if (exif === undefined) {
    return 1;
  }
  const tiff = exif.data.subarray(6);
  const little = tiff[0] === 0x49;
  const u16 = (i) => (little ? tiff[i] | (tiff[i + 1] << 8) : u16be(tiff, i));
  const u32 = (i) => (little ? (u16(i) | (u16(i + 2) << 16)) >>> 0 : u32be(tiff, i));
  const directory = u32(4);
  for (let n = 0; n < u16(directory) && directory + 14 + 12 * n <= tiff.length; n++) {
    const entry = directory + 2 + 12 * n;
    if (u16(entry) === 0x112) {
      const orientation = u16(entry + 8);
      return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
  }
  return 1;
}

// A WebP's profile: its ICCP chunk.
function webpProfile(b) {
  for (let i = 12; i + 8 <= b.length;) {
    const length = b[i + 4] | (b[i + 5] << 8) | (b[i + 6] << 16) | (b[i + 7] << 24);
    if (ascii(b, i, 4) === 'ICCP') {
      return b.subarray(i + 8, i + 8 + length);
    }
    i += 8 + length + (length & 1);
  }
  return null;
}

// What a file's colours need: { profile, colours, cmyk, orientation }, the
// profile null when the file has none, colours as the decoded samples have
// them (1 grey, 3 RGB, 4 CMYK).
async function colourFacts(form, b) {
  if (form === 'png') {
    return { profile: await pngProfile(b), colours: b[25] === 0 || b[25] === 4 ? 1 : 3 };
  }
  if (form === 'jpeg') {
    const segments = jpegSegments(b);
    const colours = jpegComponents(segments);
    return { profile: jpegProfile(segments), colours, cmyk: colours === 4,
      orientation: jpegOrientation(segments) };
  }
  if (form === 'webp') {
    return { profile: webpProfile(b), colours: 3 };
  }
  return { profile: null, colours: 3 };
}

// Runs `use` with `bytes` copied into the colour module's memory.
function inColour(codec, bytes, use) {
  const pointer = codec._malloc(Math.max(bytes.length, 1));
  if (pointer === 0) {
    throw new Error(`not enough memory for the colour conversion (${bytes.length} bytes)`);
  }
  try {
    codec.HEAPU8.set(bytes, pointer);
    return use(pointer);
  } finally {
    codec._free(pointer);
  }
}

// Samples to sRGB R G B A through the readers' conversion: `pixels` at
// `stride` bytes a pixel, alpha last when `alpha`. Null when the profile is
// not one the readers use, for the pixels to be taken as they are.
function samplesToSrgb(codec, pixels, stride, alpha, colours, profile) {
  const count = pixels.length / stride;
  return inColour(codec, profile ?? new Uint8Array(), (profileAt) => inColour(codec, pixels,
    (pixelsAt) => inColour(codec, new Uint8Array(count * (alpha ? 4 : 3)), (out) => {
      if (!codec._colour_to_srgb(pixelsAt, count, stride, colours, alpha ? 1 : 0, profileAt,
        profile?.length ?? 0, out)) {
        return null;
      }
      const converted = codec.HEAPU8.slice(out, out + count * (alpha ? 4 : 3));
      if (alpha) {
        return converted;
      }
      const rgba = new Uint8Array(4 * count).fill(255);
      for (let i = 0; i < count; i++) {
        rgba.set(converted.subarray(3 * i, 3 * i + 3), 4 * i);
      }
      return rgba;
    })));
}

// R G B A turned upright by an EXIF orientation, as libvips' autorot turns it.
function upright({ width, height, rgba }, orientation) {
  if (orientation <= 1) {
    return { width, height, rgba };
  }
  const quarter = orientation >= 5;
  const w = quarter ? height : width;
  const h = quarter ? width : height;
  const out = new Uint8Array(rgba.length);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      // The stored pixel shown at (x, y).
      const [sx, sy] = [
        [x, y], [width - 1 - x, y], [width - 1 - x, height - 1 - y], [x, height - 1 - y],
        [y, x], [y, height - 1 - x], [width - 1 - y, height - 1 - x], [width - 1 - y, x],
      ][orientation - 1];
      out.set(rgba.subarray(4 * (sy * width + sx), 4 * (sy * width + sx) + 4), 4 * (y * w + x));
    }
  }
  return { width: w, height: h, rgba: out };
}

// A CMYK JPEG to sRGB R G B A, upright.
async function decodeCmykJpeg(b, facts) {
  const codec = await colourCodec();
  const decoded = inColour(codec, b, (bytesAt) => inColour(codec, new Uint8Array(8), (sizeAt) => {
    const samplesAt = codec._colour_cmyk_jpeg(bytesAt, b.length, sizeAt);
    if (samplesAt === 0) {
      throw new PictureFault('its CMYK data is damaged');
    }
    const [width, height] = codec.HEAP32.subarray(sizeAt >> 2, (sizeAt >> 2) + 2);
    const samples = codec.HEAPU8.slice(samplesAt, samplesAt + 4 * width * height);
    codec._free(samplesAt);
    return { width, height, samples };
  }));
  const rgba = samplesToSrgb(codec, decoded.samples, 4, false, 4, facts.profile);
  return upright({ width: decoded.width, height: decoded.height, rgba }, facts.orientation);
}

// Pixels decoded without colour conversion taken to sRGB through the file's
// profile, in place of their R G B A; as they are when it has none the
// readers use.
async function withProfile(picture, facts) {
  if (facts.profile === null || facts.profile.length === 0) {
    return picture;
  }
  const converted = samplesToSrgb(await colourCodec(), picture.rgba, 4, true, facts.colours,
    facts.profile);
  return converted === null ? picture : { ...picture, rgba: converted };
}
