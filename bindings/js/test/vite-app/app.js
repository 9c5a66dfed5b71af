// The app: one photo faded in over its placeholder, and an icon's
// placeholder alone, each from a picture the plugin encoded at build time.
import { createElement } from "react";
import { Placeholder, PlaceholderImage } from "picturetext/react";
import { icon, photo } from "./pictures.js";

export * as pictures from "./pictures.js";

export function App() {
    return createElement("div", null,
        createElement(PlaceholderImage, { id: "photo", text: photo.text, src: "pictures/photo.jpg",
            alt: "A photo", width: 256, height: 160 }),
        createElement(Placeholder, { id: "icon", text: icon.text, width: 96, height: 120 }));
}
