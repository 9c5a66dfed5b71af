// The whole package; for now the decoder is all of it.
export * from "./decode.js";
