import type { Plugin } from "vite";
import type { EncodeOptions } from "./encode.js";

export interface PicturetextPluginOptions extends EncodeOptions {
    /** Where texts are kept between builds (node_modules/.cache/picturetext in the root). */
    cacheDir?: string;
}

/** What `import x from "./a.jpg?picturetext"` gives. */
export interface PictureTextImport {
    text: string;
    /** The picture's own size, in pixels. */
    width: number;
    height: number;
    /** The text's picture as a data URL (placeholderURL). */
    dataURL: string;
}

/**
 * Encodes `?picturetext` imports at build time (reading pictures with
 * sharp); options are encode's, by default { maxLength: 100, fit: "stretch" }.
 */
export default function picturetext(options?: PicturetextPluginOptions): Plugin;
