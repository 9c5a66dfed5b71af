// The one place the framework adapters get a placeholder's picture from, so
// that every component, the Next.js helper and the Vite plugin draw a text
// the same way, synchronously: a server render writes the URL into the HTML.
import { toDataURL } from "./decode.js";

// The renderer here is the 32 x 32 PNG of decode.js: it has no soft
// rendering and no transparency yet, and says so rather than draw a picture
// other than the one asked for.
const unsupported = ["soft", "transparent"];

/**
 * The text's picture as a data URL. Options: soft, transparent (both
 * refused with a RangeError while this renderer lacks them).
 */
export function placeholderURL(text, options = {}) {
    for (const name of unsupported) {
        if (options[name]) {
            throw new RangeError(`${name}: not available in this version of picturetext`);
        }
    }
    return toDataURL(text);
}
