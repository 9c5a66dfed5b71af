import type { EncodeOptions } from "./encode.js";

/** Raw pixels: sharp's `{ data, info }`, or the same fields side by side. */
export type RawPixels =
    | { data: Uint8Array | Uint8ClampedArray; info: RawInfo }
    | ({ data: Uint8Array | Uint8ClampedArray } & RawInfo);

export interface RawInfo {
    width: number;
    height: number;
    /** 1 grey, 2 grey and alpha, 3 R G B, 4 R G B A (alpha not premultiplied). */
    channels: 1 | 2 | 3 | 4;
    /** sharp's: only "uchar" (8 bits a channel) is taken. */
    depth?: string;
    /** sharp's: premultiplied alpha is refused. */
    premultiplied?: boolean;
}

/**
 * The text of raw pixels, fitted to 32 x 32 and encoded by the library (as
 * `encode`). Rejects as `encode` does, and with TypeError or RangeError for
 * pixels it cannot take.
 */
export function encodePixels(source: RawPixels, options?: EncodeOptions): Promise<string>;
