export interface EncodeOptions {
    /** The picture closest to the input whose text has at most this many characters. */
    maxLength?: number;
    /** The shortest text whose picture reaches this PSNR, in dB. */
    minPsnr?: number;
    /** The picture itself, or a "too_many_colours" fault. */
    exact?: boolean;
    /** Search effort, 1 to 9 (by default the library's, 5): more tries more and takes longer. */
    effort?: number;
    /** How another shape becomes 32 x 32 (default "contain"). */
    fit?: "contain" | "cover" | "stretch";
    /**
     * What padding and transparency become: "auto" (black or white, whichever
     * keeps the picture visible; the default), "black", "white", "rrggbb",
     * "#rrggbb", "rgb" or "#rgb" (hex digits in either case).
     */
    background?: string;
    /** plain (default), or safe: 88 characters that need no escaping, with a check; maxLength counts its characters. */
    form?: "plain" | "safe";
}

/** Why the library found no text, named as the library names it. */
export type EncodeFault =
    | "too_many_colours"
    | "too_short_length"
    | "not_reached"
    | "bad_argument"
    | "no_memory";

/**
 * The error `encode` rejects with when the library finds no text or refuses
 * an argument (then a RangeError); its message is the library's.
 */
export interface EncodeError extends Error {
    fault: EncodeFault;
    /**
     * too_many_colours: the pixel that brings one colour too many;
     * too_short_length: the shortest length any text has; bad_argument: the
     * argument's place in picturetext_encode_plain (2 maxLength, 3 minPsnr,
     * 4 exact, 5 effort), 0 for the background; otherwise 0.
     */
    where: number;
}

/**
 * The text of a picture of width x height pixels, row-major, R G B A each
 * (alpha not premultiplied), as ImageData.data holds them. With no target,
 * the picture itself where it can be, else the program's own length.
 * Rejects with TypeError or RangeError for a bad argument (an EncodeError
 * when it is the library that refuses it), and with an EncodeError when no
 * text meets the target.
 */
export function encode(
    rgba: Uint8Array | Uint8ClampedArray,
    width: number,
    height: number,
    options?: EncodeOptions,
): Promise<string>;

/**
 * The bytes the encoder's WebAssembly memory holds now (0 before its first
 * call): it grows as a large picture needs and never shrinks.
 */
export function memoryBytes(): Promise<number>;
