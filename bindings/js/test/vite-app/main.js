// The page's script: the server's HTML taken over, so that the photo fades
// in over its placeholder once it has loaded.
import { createElement } from "react";
import { hydrateRoot } from "react-dom/client";
import { App } from "./app.js";

hydrateRoot(document.getElementById("pictures"), createElement(App));
