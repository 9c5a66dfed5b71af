// What the React, Vue and Svelte components share: the placeholder's <img>
// and the frame that fades the picture in over it (as
// examples/placeholders/ does), so that the three draw the same HTML.
import { placeholderURL } from "./placeholder.js";

// The attributes every component gives the placeholder's <img>: stretched
// to the picture's proportions, and silent to screen readers, the picture
// over it being the one to describe.
export function placeholderAttributes({ text, width, height, soft, transparent }) {
    return {
        src: placeholderURL(text, { soft, transparent }),
        width,
        height,
        alt: "",
        "aria-hidden": "true",
        decoding: "sync",
    };
}

// How the fading wrapper lays the picture over its placeholder: a frame of
// the picture's size and proportions, never wider than its container, and
// both pictures filling it; the picture's opacity is the components' to
// change once it has loaded.
export const frameStyle = (width, height) => ({
    position: "relative", display: "inline-block", overflow: "hidden",
    width: `${width}px`, maxWidth: "100%", aspectRatio: `${width} / ${height}`,
});
export const layerStyle = {
    position: "absolute", inset: "0", width: "100%", height: "100%", objectFit: "fill",
};
export const fadeStyle = (loaded) => ({ opacity: loaded ? "1" : "0", transition: "opacity 0.3s" });

// Called on the picture's <img> just before it is made opaque. A fade starts
// only from a style the browser has computed, and a picture found loaded in
// the task that put it in the page (one the browser already held) has none
// yet: it would turn opaque at once, with no transitionend to take its
// placeholder away. Reading its opacity makes the browser compute it.
export function beforeFade(image) {
    if (image) {
        getComputedStyle(image).opacity;
    }
}
