import type { DefineComponent } from "vue";

export interface PlaceholderProps {
    /** A picture text, read as `decode` reads one. */
    text: string;
    /** The size the placeholder is drawn at, in CSS pixels: the picture's proportions. */
    width?: number;
    height?: number;
    /** Passed to placeholderURL: a smoothed picture; black pixels clear. */
    soft?: boolean;
    transparent?: boolean;
}

export interface PlaceholderImageProps extends PlaceholderProps {
    /** The picture faded in over the placeholder once it has loaded. */
    src: string;
    alt: string;
    width: number;
    height: number;
}

/** The text's picture as an <img>, its data URL computed while rendering. */
export const Placeholder: DefineComponent<PlaceholderProps>;

/** The picture at `src`, faded in over the text's placeholder once loaded. */
export const PlaceholderImage: DefineComponent<PlaceholderImageProps>;
