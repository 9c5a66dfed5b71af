/** What is wrong with a text that is not a picture, named as the library names it. */
export type TextFault = "empty_text" | "bad_character" | "too_short" | "left_over" | "too_many_slots";

/** The error `decode` and `toDataURL` throw; its message is `picturetext decode`'s. */
export interface TextError extends Error {
    fault: TextFault;
    /**
     * bad_character: the character's offset in the input; too_short: the
     * text's length; left_over: the offset of the first character not
     * needed; too_many_slots: the pixel that would need a 97th slot;
     * empty_text: 0.
     */
    where: number;
}

export interface DecodedPicture {
    width: 32;
    height: 32;
    /** 32 x 32 pixels, row-major, red, green, blue and alpha (always 255). */
    rgba: Uint8ClampedArray;
}

/**
 * Decodes a picture text, read as every front end reads one: as it stands
 * less one line end (LF or CRLF), or else as the C string literals
 * `picturetext encode --cxx` writes.
 * @throws {TextError} when the input holds no text.
 */
export function decode(text: string): DecodedPicture;

/**
 * The text's picture as a `data:image/png;base64,...` URL of a 32 x 32 PNG.
 * @throws {TextError} when the input holds no text.
 */
export function toDataURL(text: string): string;

/**
 * 32 x 32 RGBA pixels (as `decode` gives them) as a `data:image/png;base64,...`
 * URL of a 32 x 32 RGB PNG; alpha is dropped.
 * @throws {RangeError} when `rgba` does not hold 32 x 32 x 4 bytes.
 */
export function rgbaToDataURL(rgba: ArrayLike<number>): string;
