// The same pictures rendered on the server by the React components, for a
// page that shows its placeholders before, or without, any script.
import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { Placeholder, PlaceholderImage } from "picturetext/react";
import photo from "./pictures/photo.jpg?picturetext";
import icon from "./pictures/icon.png?picturetext";

export const pictures = { photo, icon };

export function render() {
    return renderToString(createElement("div", null,
        createElement(PlaceholderImage, { id: "photo", text: photo.text, src: "pictures/photo.jpg",
            alt: "A photo", width: 256, height: 160 }),
        createElement(Placeholder, { id: "icon", text: icon.text, width: 96, height: 120 })));
}
