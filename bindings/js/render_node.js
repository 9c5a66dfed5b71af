// The renderers under Node: the PNG compressed by node:zlib at its greatest
// level, a few bytes smaller than CompressionStream's default.
import { deflateSync } from "node:zlib";
import { renderersWith } from "./render.js";

export { placeholder } from "./render.js";

export const { renderDataURL, renderPlaceholder } =
    renderersWith((bytes) => deflateSync(bytes, { level: 9 }));
