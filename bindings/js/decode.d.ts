/** What is wrong with a text that is not a picture, named as the library names it. */
export type TextFault = "empty_text" | "bad_character" | "too_short" | "left_over" | "too_many_slots"
    | "bad_check" | "not_safe" | "too_large";

/** The error `decode` and `toDataURL` throw; its message is `picturetext decode`'s. */
export interface TextError extends Error {
    fault: TextFault;
    /**
     * bad_character: the character's offset in the input; too_short: the
     * text's length; left_over: the offset of the first character not
     * needed; too_many_slots: the pixel that would need a 97th slot;
     * empty_text: 0; bad_check: the offset of the check's two characters;
     * not_safe: the offset of a character outside the safe form's, or the
     * length; too_large: the plain length. A fault of the plain text a safe
     * text spells has its offset in that plain text.
     */
    where: number;
}

export interface DecodedPicture {
    width: 32;
    height: 32;
    /** 32 x 32 pixels, row-major, red, green, blue and alpha: 255, or 0 for black when transparent. */
    rgba: Uint8ClampedArray;
    /** Whether black pixels are clear: the safe text's declaration, or the option's. */
    transparent: boolean;
}

export interface DecodeOptions {
    /** The form to read: auto (the default: safe when it looks safe), plain or safe. */
    form?: "auto" | "plain" | "safe";
    /** Black pixels clear, as declared beside a plain text. */
    transparent?: boolean;
}

/**
 * Decodes a picture text, read as every front end reads one: as it stands
 * less one line end (LF or CRLF), or else as the C string literals
 * `picturetext encode --cxx` writes; in either form.
 * @throws {TextError} when the input holds no text.
 */
export function decode(text: string, options?: DecodeOptions): DecodedPicture;

/**
 * The safe form of a plain text: the same picture in 88 characters that need
 * no escaping, with a check, declaring black pixels clear when `clear`.
 */
export function safeOf(plain: string, clear?: boolean): string;

/**
 * The text's picture as a `data:image/png;base64,...` URL of a 32 x 32 PNG.
 * @throws {TextError} when the input holds no text.
 */
export function toDataURL(text: string, options?: DecodeOptions): string;

/**
 * 32 x 32 RGBA pixels (as `decode` gives them) as a `data:image/png;base64,...`
 * URL of a 32 x 32 PNG: RGB when every pixel is opaque, else RGBA.
 * @throws {RangeError} when `rgba` does not hold 32 x 32 x 4 bytes.
 */
export function rgbaToDataURL(rgba: ArrayLike<number>): string;
