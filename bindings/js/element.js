// The <picture-text> custom element, in an entry of its own so that
// importing the decoder defines nothing: importing this module defines it.
import { toDataURL } from "./decode.js";
import { placeholder } from "./render.js";

// <picture-text text="..." width="128" height="128">: the text's picture as
// an <img> in its shadow root (the text may be the element's content
// instead, read as decode reads it, in either form; `form` says which, and
// `transparent` makes black clear beside a plain text, as a safe text can
// declare). The picture fills the element's box:
// 32 x 32 pixels, or the width and height attributes, or whatever size the
// page's CSS gives the element, which wins over both. How it scales is the
// page's choice (`image-rendering: pixelated` on the element reaches the
// image); ::part(image) and ::part(fault) style the image and the fault.
//
// A text that is not a picture shows its fault in the box instead, sets the
// element's `error` attribute to it and fires an `error` event whose detail
// holds the decoder's fault, where and message, so that a page can see a
// bad text however it looks for one; a good text removes the attribute. A
// `soft` attribute smooths the picture, as a blur placeholder looks.
const style = `
:host { display: inline-block; overflow: hidden; vertical-align: bottom; }
:host([hidden]), [hidden] { display: none; }
img { display: block; width: 100%; height: 100%; }
[part="fault"] { box-sizing: border-box; width: 100%; height: 100%; padding: 2px;
    border: 1px dashed currentColor; font: 10px/1.2 sans-serif; overflow: hidden; }
`;

if (globalThis.customElements && !customElements.get("picture-text")) {
    customElements.define("picture-text", class extends HTMLElement {
        static observedAttributes = ["text", "width", "height", "form", "transparent", "soft"];

        constructor() {
            super();
            const root = this.attachShadow({ mode: "open" });
            root.appendChild(document.createElement("style")).textContent = style;
            // The size the attributes ask for, under any the page's CSS gives.
            this.size = root.appendChild(document.createElement("style"));
            this.image = root.appendChild(new Image());
            this.image.part = "image";
            this.fault = root.appendChild(document.createElement("div"));
            this.fault.part = "fault";
            this.fault.setAttribute("role", "img");
            new MutationObserver(() => this.draw()).observe(this,
                { childList: true, characterData: true, subtree: true });
        }

        connectedCallback() {
            this.draw();
        }

        attributeChangedCallback() {
            this.draw();
        }

        // The fault of the text shown, or null.
        get error() {
            return this.getAttribute("error");
        }

        draw() {
            const side = (name) => {
                const pixels = Number.parseFloat(this.getAttribute(name));
                return pixels > 0 ? `${pixels}px` : "32px";
            };
            this.size.textContent = `:host { width: ${side("width")}; height: ${side("height")}; }`;
            let source;
            try {
                source = toDataURL(this.getAttribute("text") ?? this.textContent, {
                    form: this.getAttribute("form") ?? "auto",
                    transparent: this.hasAttribute("transparent"),
                });
                if (this.hasAttribute("soft")) {
                    source = placeholder(source, { form: "url", soft: true,
                        transparent: this.hasAttribute("transparent") });
                }
            } catch (error) {
                this.showFault(error);
                return;
            }
            this.image.src = source;
            this.image.alt = "";
            this.image.hidden = false;
            this.fault.hidden = true;
            this.fault.textContent = "";
            this.fault.removeAttribute("aria-label");
            this.removeAttribute("error");
        }

        showFault(error) {
            const said = this.getAttribute("error");
            this.image.removeAttribute("src");
            this.image.hidden = true;
            this.fault.hidden = false;
            this.fault.textContent = error.message;
            this.fault.setAttribute("aria-label", error.message);
            this.setAttribute("error", error.message);
            // Once a fault, however often the element draws it again.
            if (said !== error.message) {
                this.dispatchEvent(new CustomEvent("error", { detail: {
                    fault: error.fault, where: error.where, message: error.message } }));
            }
        }
    });
}
