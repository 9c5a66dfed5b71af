export interface EncodeOptions {
    /** The picture closest to the input whose text has at most this many characters. */
    maxLength?: number;
    /** The shortest text whose picture reaches this PSNR, in dB. */
    minPsnr?: number;
    /** The picture itself, or a "tooManyColours" fault. */
    exact?: boolean;
    /** Search effort, 1 to 9 (default 5): more tries more and takes longer. */
    effort?: number;
    /** How another shape becomes 32 x 32 (default "contain"). */
    fit?: "contain" | "cover" | "stretch";
    /**
     * What padding and transparency become: "auto" (black or white, whichever
     * keeps the picture visible; the default), "black", "white", "#rrggbb",
     * "rrggbb" or "#rgb".
     */
    background?: string;
}

/** Why the library found no text. */
export type EncodeFault = "tooManyColours" | "tooShortLength" | "notReached" | "badArgument";

/** The error `encode` rejects with when the library finds no text; its message is the library's. */
export interface EncodeError extends Error {
    fault: EncodeFault;
    /**
     * tooManyColours: the pixel that brings one colour too many;
     * tooShortLength: the shortest length any text has; otherwise 0.
     */
    where: number;
}

/**
 * The text of a picture of width x height pixels, row-major, R G B A each
 * (alpha not premultiplied), as ImageData.data holds them. With no target,
 * the picture itself where it can be, else the program's own length.
 * Rejects with TypeError or RangeError for a bad argument, and with an
 * EncodeError when no text meets the target.
 */
export function encode(
    rgba: Uint8Array | Uint8ClampedArray,
    width: number,
    height: number,
    options?: EncodeOptions,
): Promise<string>;
