export interface PlaceholderOptions {
    /** "svg": an <svg> element; "css": declarations for an element's style
     * (aspect-ratio and a background of that SVG); "url": that SVG as a data
     * URL for an <img>. Default "svg". */
    form?: "svg" | "css" | "url";
    /** CSS pixels, whole numbers from 1; the picture takes their proportions.
     * Default 32. */
    width?: number;
    height?: number;
    /** Smooth the picture, as a blur placeholder looks. */
    soft?: boolean;
    /** Black pixels are clear (alpha 0), every other pixel opaque. */
    transparent?: boolean;
}

/** A base64 data URL of the picture drawn as options say, in the same words
 * as the C library's picturetext_placeholder. */
export function placeholder(url: string, options?: PlaceholderOptions): string;

/** The text's picture as a palette PNG data URL of the least bit depth.
 * Throws (rejects) as decode does for a text that is not a picture. */
export function renderDataURL(text: string, options?: { transparent?: boolean }): Promise<string>;

/** renderDataURL's data URL inside placeholder(). */
export function renderPlaceholder(text: string, options?: PlaceholderOptions): Promise<string>;

/** The renderers over another deflate (bytes to a zlib stream). */
export function renderersWith(deflate: (bytes: Uint8Array) => Uint8Array | Promise<Uint8Array>): {
    renderDataURL: typeof renderDataURL;
    renderPlaceholder: typeof renderPlaceholder;
};
