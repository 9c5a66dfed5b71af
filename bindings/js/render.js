// Placeholders a page shows with no script, rendered on the server (or
// anywhere): a text's picture as the smallest PNG data URL at hand, and the
// SVG or CSS around it in the same words as the C library's
// picturetext_placeholder. In the browser the PNG is compressed by
// CompressionStream; Node's entry (render_node.js) uses node:zlib at its
// greatest level. Either way every function returns a Promise.
import { decode } from "./decode.js";

const side = 32;
const pixelCount = side * side;

// PNG numbers are big-endian.
const bigEndian = (n) => [n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255];

const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let bit = 0; bit < 8; bit++) {
        n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    }
    return n >>> 0;
});

function chunk(type, data) {
    const body = [...type].map((c) => c.charCodeAt(0)).concat(Array.from(data));
    let crc = ~0;
    for (const byte of body) {
        crc = crcTable[(crc ^ byte) & 255] ^ (crc >>> 8);
    }
    return [...bigEndian(data.length), ...body, ...bigEndian(~crc)];
}

// The picture as a palette PNG of the least bit depth that holds its
// colours (a text's picture has at most 96), colours in the order they
// first appear. With `transparent`, black is clear: it comes first in the
// palette so that its transparency takes one byte.
async function palettePng(rgba, transparent, deflate) {
    const colours = [];
    const index = new Map();
    const key = (i) => (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    if (transparent && [...Array(pixelCount).keys()].some((i) => key(i) === 0)) {
        index.set(0, 0);
        colours.push(0);
    }
    for (let i = 0; i < pixelCount; i++) {
        if (!index.has(key(i))) {
            index.set(key(i), colours.length);
            colours.push(key(i));
        }
    }
    const depth = [1, 2, 4, 8].find((bits) => colours.length <= 1 << bits);
    const rowBytes = 1 + Math.ceil((side * depth) / 8);
    const rows = new Uint8Array(side * rowBytes); // filter 0 (none) on every row
    for (let i = 0; i < pixelCount; i++) {
        const x = i % side;
        const at = Math.floor(i / side) * rowBytes + 1 + Math.floor((x * depth) / 8);
        rows[at] |= index.get(key(i)) << (8 - depth - ((x * depth) % 8));
    }
    const png = [137, 80, 78, 71, 13, 10, 26, 10,
        ...chunk("IHDR", [...bigEndian(side), ...bigEndian(side), depth, 3, 0, 0, 0]),
        ...chunk("PLTE", colours.flatMap((c) => [c >> 16, (c >> 8) & 255, c & 255]))];
    if (index.get(0) === 0 && transparent) {
        png.push(...chunk("tRNS", [0]));
    }
    png.push(...chunk("IDAT", await deflate(rows)), ...chunk("IEND", []));
    return png;
}

function base64(bytes) {
    let binary = "";
    for (const byte of bytes) {
        binary += String.fromCharCode(byte);
    }
    return btoa(binary);
}

// The library's placeholder words (library/placeholder.cpp), which the
// command line and Python write: a change here is a change there.
const softFilter = "<filter id='s' x='0' y='0' width='1' height='1' color-interpolation-filters='sRGB'>" +
    "<feGaussianBlur stdDeviation='1'/>";
const opaqueEdges = "<feComponentTransfer><feFuncA type='discrete' tableValues='1 1'/></feComponentTransfer>";
const forms = ["svg", "css", "url"];

function positive(name, value) {
    if (!Number.isInteger(value) || value < 1 || value > 2 ** 31 - 1) {
        throw new RangeError(`${name} must be a whole number from 1, not ${value}`);
    }
    return value;
}

// `url`, a base64 data URL of the picture, drawn width x height as an <svg>
// element ("svg"), as CSS declarations ("css": aspect-ratio and a background
// of that SVG) or as that SVG's data URL ("url").
export function placeholder(url, { form = "svg", width = side, height = side, soft = false,
    transparent = false } = {}) {
    if (!forms.includes(form)) {
        throw new RangeError(`form must be svg, css or url, not ${form}`);
    }
    if (!/^[A-Za-z0-9+/=:;,._-]+$/.test(url)) {
        throw new RangeError("url must be a base64 data URL");
    }
    positive("width", width);
    positive("height", height);
    let svg = `<svg xmlns='http://www.w3.org/2000/svg' width='${width}' height='${height}' ` +
        `viewBox='0 0 ${side} ${side}' preserveAspectRatio='none'>`;
    if (soft) {
        svg += softFilter + (transparent ? "" : opaqueEdges) + "</filter>";
    }
    svg += `<image width='${side}' height='${side}' ` +
        (soft ? "filter='url(#s)'" : "style='image-rendering:pixelated'") + ` href='${url}'/></svg>`;
    if (form === "svg") {
        return svg;
    }
    const svgUrl = "data:image/svg+xml," +
        svg.replace(/[<>#%]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase());
    return form === "url" ? svgUrl
        : `aspect-ratio:${width}/${height};background:url("${svgUrl}") 0 0/100% 100% no-repeat`;
}

async function compressionStreamDeflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The two renderers over a deflate (bytes to a zlib stream, or a Promise of
// one), for each entry to give its own.
export function renderersWith(deflate) {
    // The text's picture (read as decode reads it, with its faults) as a PNG
    // data URL; black pixels are clear, every other opaque, when a safe text
    // declares it or `transparent` says so.
    async function rendered(text, transparent) {
        // decode clears black when the text declares it or when told.
        const { rgba } = decode(text, { transparent });
        const clear = transparent || rgba.some((value, i) => i % 4 === 3 && value === 0);
        const png = await palettePng(rgba, clear, deflate);
        return { url: "data:image/png;base64," + base64(png), clear };
    }
    async function renderDataURL(text, { transparent = false } = {}) {
        return (await rendered(text, transparent)).url;
    }
    // That data URL inside a placeholder, as placeholder() takes options.
    async function renderPlaceholder(text, options = {}) {
        const { url, clear } = await rendered(text, options.transparent ?? false);
        return placeholder(url, { ...options, transparent: clear });
    }
    return { renderDataURL, renderPlaceholder };
}

export const { renderDataURL, renderPlaceholder } = renderersWith(compressionStreamDeflate);
