// The photo put in the page by each framework's component once the browser
// already holds it, all in one task: each picture is loaded as it goes in,
// before the browser has styled it, and must still fade in and leave its
// placeholder behind.
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { createApp, h } from "vue";
import { PlaceholderImage as ReactImage } from "picturetext/react";
import { PlaceholderImage as SvelteImage } from "picturetext/svelte";
import { PlaceholderImage as VueImage } from "picturetext/vue";
import { photo } from "./pictures.js";

const props = (id) => ({ id: `${id}-photo`, text: photo.text, src: "pictures/photo.jpg",
    alt: "A photo", width: 256, height: 160 });
const held = new Image();
held.addEventListener("load", () => {
    flushSync(() => createRoot(document.getElementById("react"))
        .render(createElement(ReactImage, props("react"))));
    createApp({ render: () => h(VueImage, props("vue")) }).mount("#vue");
    new SvelteImage({ target: document.getElementById("svelte"), props: props("svelte") });
});
held.src = "pictures/photo.jpg";
