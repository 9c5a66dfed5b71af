export interface PlaceholderOptions {
    /** A soft (smoothed) rendering: the PNG inside an SVG that blurs it. */
    soft?: boolean;
    /** Black pixels clear, beside a plain text (a safe text declares it itself). */
    transparent?: boolean;
}

/**
 * The text's picture as a data URL, computed synchronously so that a server
 * render writes it into the HTML.
 * @throws {import("./decode.js").TextError} when the input holds no text.
 */
export function placeholderURL(text: string, options?: PlaceholderOptions): string;
