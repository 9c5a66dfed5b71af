// The <picture-text> custom element, in an entry of its own so that
// importing the decoder defines nothing: importing this module defines it.
import { toDataURL } from "./decode.js";
import { placeholder } from "./render.js";

// <picture-text text="..." width="128" height="128">: the text's picture as
// an <img> in its shadow root (the text may be the element's content
// instead, read as decode reads it). A text that is not a picture leaves no
// image and the fault as the image's alt text. How it scales is the page's choice:
// `image-rendering: pixelated` on the element reaches the image. A `soft`
// attribute smooths the picture, as a blur placeholder looks.
if (globalThis.customElements && !customElements.get("picture-text")) {
    customElements.define("picture-text", class extends HTMLElement {
        static observedAttributes = ["text", "width", "height", "soft"];

        constructor() {
            super();
            this.image = this.attachShadow({ mode: "open" }).appendChild(new Image());
            this.image.part = "image";
            new MutationObserver(() => this.draw()).observe(this,
                { childList: true, characterData: true, subtree: true });
        }

        connectedCallback() {
            this.draw();
        }

        attributeChangedCallback() {
            this.draw();
        }

        draw() {
            const image = this.image;
            for (const name of ["width", "height"]) {
                const value = this.getAttribute(name);
                value === null ? image.removeAttribute(name) : image.setAttribute(name, value);
            }
            try {
                const url = toDataURL(this.getAttribute("text") ?? this.textContent);
                image.src = this.hasAttribute("soft") ? placeholder(url, { form: "url", soft: true }) : url;
                image.alt = "";
            } catch (error) {
                image.removeAttribute("src");
                image.alt = error.message;
            }
        }
    });
}
