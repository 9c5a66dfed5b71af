export interface PlaceholderOptions {
    /** A soft (smoothed) rendering; not available yet: refused with a RangeError. */
    soft?: boolean;
    /** Black pixels clear; not available yet: refused with a RangeError. */
    transparent?: boolean;
}

/**
 * The text's picture as a data URL, computed synchronously so that a server
 * render writes it into the HTML.
 * @throws {import("./decode.js").TextError} when the input holds no text.
 */
export function placeholderURL(text: string, options?: PlaceholderOptions): string;
