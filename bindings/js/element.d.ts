/**
 * Importing this module defines <picture-text text="..." width="..." height="...">,
 * which shows its text's picture (the text may be the element's content
 * instead), filling the element's box: 32 x 32 pixels, the width and height
 * attributes, or the size the page's CSS gives it. ::part(image) and
 * ::part(fault) style the picture and a fault. A text that is not a picture
 * shows its fault in the box, sets the element's `error` attribute (and
 * property) to it and fires an `error` CustomEvent whose detail is
 * PictureTextFault; a good text removes the attribute.
 * A `soft` attribute draws the picture smoothed, as a blur placeholder looks.
 */
export interface PictureTextFault {
    /** The decoder's name for the fault: empty_text, bad_character, too_short, ... */
    fault: string;
    /** The offset, length or pixel the message gives. */
    where: number;
    message: string;
}
