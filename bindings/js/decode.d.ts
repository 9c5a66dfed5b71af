/** What is wrong with a text that is not a picture. */
export type TextFault = "empty" | "badCharacter" | "tooShort" | "leftOver" | "tooManySlots";

/** The error `decode` and `toDataURL` throw; its message is `picturetext decode`'s. */
export interface TextError extends Error {
    fault: TextFault;
    /**
     * badCharacter: the character's offset; tooShort: the text's length;
     * leftOver: the offset of the first character not needed;
     * tooManySlots: the pixel that would need a 97th slot; empty: 0.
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
 * Decodes a picture text (one trailing newline allowed).
 * @throws {TextError} when the text is not a picture.
 */
export function decode(text: string): DecodedPicture;

/**
 * The text's picture as a `data:image/png;base64,...` URL of a 32 x 32 PNG.
 * @throws {TextError} when the text is not a picture.
 */
export function toDataURL(text: string): string;
