// The whole package but the element, which is picturetext/element: the
// decoder, and none of it defines anything on import.
export * from "./decode.js";
