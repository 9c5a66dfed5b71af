// React components: the placeholder's data URL is computed while rendering,
// so that renderToString writes it into the HTML and it shows before any
// script runs. Written with createElement, so that no JSX build is needed.
import { createElement, useEffect, useRef, useState } from "react";
import { beforeFade, fadeStyle, frameStyle, layerStyle, placeholderAttributes } from "./frame.js";

/** <Placeholder text width height soft transparent />: the text's picture as an <img>. */
export function Placeholder({ text, width, height, soft, transparent, ...rest }) {
    const attributes = placeholderAttributes({ text, width, height, soft, transparent });
    return createElement("img", { ...rest, ...attributes });
}

/**
 * <PlaceholderImage text src alt width height />: the picture at `src`,
 * faded in over the text's placeholder once it has loaded.
 */
export function PlaceholderImage({ text, src, alt, width, height, soft, transparent, ...rest }) {
    const [loaded, setLoaded] = useState(false);
    const [covered, setCovered] = useState(false);
    const image = useRef(null);
    const show = () => {
        beforeFade(image.current);
        setLoaded(true);
    };
    // A picture that loaded before the page's script ran fires no load
    // event the component can hear.
    useEffect(() => {
        if (image.current?.complete && image.current.naturalWidth > 0) {
            show();
        }
    }, [src]);
    return createElement("span", { style: frameStyle(width, height) },
        covered ? null : createElement("img", {
            ...placeholderAttributes({ text, width, height, soft, transparent }),
            style: layerStyle,
        }),
        createElement("img", {
            ...rest, src, alt, width, height, ref: image,
            style: { ...layerStyle, ...fadeStyle(loaded) },
            onLoad: show,
            // Gone once the picture covers it, so that a transparent
            // picture shows the page.
            onTransitionEnd: () => setCovered(true),
        }));
}
