// The app rendered on the server, for a page that shows its placeholders
// before, or without, any script.
import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { App } from "./app.js";

export { pictures } from "./app.js";

export function render() {
    return renderToString(createElement(App));
}
