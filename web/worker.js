// Runs the codec (WebAssembly) off the page's thread, so that a long search
// never freezes the page. One message in, one message out, in order.
'use strict';
importScripts('codec.js');

const pictureBytes = 32 * 32 * 3;
// Each decode or encode fills these, allocated once in the module's memory.
let codec, input, output, text, outcome, where, capacity;

const ready = createCodec().then((module) => {
  codec = module;
  capacity = codec._textCapacity();
  input = codec._malloc(pictureBytes);
  output = codec._malloc(pictureBytes);
  text = codec._malloc(capacity);
  outcome = codec._malloc(16); // { double psnr; int32_t colours; }
  where = codec._malloc(4);
});

function bytesToText(pointer, length) {
  let s = '';
  for (const byte of codec.HEAPU8.subarray(pointer, pointer + length)) {
    s += String.fromCharCode(byte);
  }
  return s;
}

function outputPicture() {
  return codec.HEAPU8.slice(output, output + pictureBytes);
}

// The text as picturetext --cxx writes it, by the same C++.
function literalOf(s) {
  const pointer = codec._malloc(Math.max(s.length, 1));
  for (let i = 0; i < s.length; i++) {
    codec.HEAPU8[pointer + i] = s.charCodeAt(i);
  }
  // Each character takes at most four (\177), each line three more.
  const room = 5 * s.length + 16;
  const out = codec._malloc(room);
  const length = codec._cxxLiteralOf(pointer, s.length, out, room);
  const literal = bytesToText(out, length);
  codec._free(out);
  codec._free(pointer);
  return literal;
}

function literal(message) {
  return { literal: literalOf(message.text) };
}

function decode(message) {
  const s = message.text;
  // The decoder counts characters from the text's start: any character
  // beyond ASCII stands as one byte no text may hold, so offsets agree.
  const length = s.length;
  const pointer = codec._malloc(Math.max(length, 1));
  for (let i = 0; i < length; i++) {
    const c = s.charCodeAt(i);
    codec.HEAPU8[pointer + i] = c < 0x80 ? c : 0xff;
  }
  const fault = codec._decodeText(pointer, length, output, where);
  codec._free(pointer);
  return { fault, where: codec.HEAP32[where >> 2], rgb: outputPicture() };
}

function encode(message) {
  codec.HEAPU8.set(message.rgb, input);
  const started = performance.now();
  let length;
  if (message.mode === 'exact') {
    length = codec._encodeExact(input, text, capacity, output, outcome);
  } else if (message.mode === 'psnr') {
    length = codec._encodeReaching(input, message.value, message.effort, text, capacity, output,
      outcome);
  } else {
    length = codec._encodeWithin(input, message.value, message.effort, text, capacity, output,
      outcome);
  }
  const milliseconds = performance.now() - started;
  if (length < 0) {
    return { text: null, milliseconds };
  }
  const coded = bytesToText(text, length);
  return {
    text: coded,
    literal: literalOf(coded),
    rgb: outputPicture(),
    psnr: codec.HEAPF64[outcome >> 3],
    colours: codec.HEAP32[(outcome + 8) >> 2],
    milliseconds,
  };
}

function start() {
  const embedded = bytesToText(codec._embeddedText(), codec._embeddedTextLength());
  return { embedded, shortest: codec._shortestTextLength(), ...decode({ text: embedded }) };
}

const handlers = { start, decode, encode, literal };

self.onmessage = async (event) => {
  await ready;
  const message = event.data;
  let reply;
  try {
    reply = handlers[message.type](message);
  } catch (error) {
    reply = { failure: String(error) };
  }
  self.postMessage({ id: message.id, type: message.type, ...reply });
};
