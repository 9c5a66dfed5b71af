// The same app in Vue, with render functions (no single-file components,
// so that Vite needs no plugin of its own for it).
import { h } from "vue";
import { Placeholder, PlaceholderImage } from "picturetext/vue";
import { icon, photo } from "./pictures.js";

export const VueApp = {
    render: () => h("div", null, [
        h(PlaceholderImage, { id: "photo", text: photo.text, src: "pictures/photo.jpg",
            alt: "A photo", width: 256, height: 160 }),
        h(Placeholder, { id: "icon", text: icon.text, width: 96, height: 120 }),
    ]),
};
