// The one place the framework adapters get a placeholder's picture from, so
// that every component, the Next.js helper and the Vite plugin draw a text
// the same way, synchronously: a server render writes the URL into the HTML.
import { decode, rgbaToDataURL } from "./decode.js";
import { placeholder } from "./render.js";

/**
 * The text's picture as a data URL: a 32 x 32 PNG, or with `soft` that PNG
 * smoothed inside an SVG (as render's placeholder draws it). `transparent`
 * makes black pixels clear beside a plain text; a safe text that declares
 * it is drawn so without being told.
 */
export function placeholderURL(text, { soft = false, transparent = false } = {}) {
    const picture = decode(text, { transparent });
    const url = rgbaToDataURL(picture.rgba);
    return soft ? placeholder(url, { form: "url", soft, transparent: picture.transparent }) : url;
}
