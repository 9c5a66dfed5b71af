import type { PlaceholderOptions } from "./placeholder.js";

/**
 * `{ placeholder: "blur", blurDataURL }` for `<Image>` of next/image, from a
 * picture text.
 * @throws {import("./decode.js").TextError} when the input holds no text.
 */
export function blurProps(text: string, options?: PlaceholderOptions): {
    placeholder: "blur";
    blurDataURL: string;
};
