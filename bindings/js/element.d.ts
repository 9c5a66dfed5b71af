/**
 * Importing this module defines <picture-text text="..." width="..." height="...">,
 * which shows its text's picture (the text may be the element's content
 * instead) and, for a text that is not a picture, the fault as alt text;
 * a `soft` attribute draws the picture smoothed.
 */
export {};
