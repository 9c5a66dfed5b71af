// The app rendered on the server, by React, Vue and Svelte, for pages that
// show their placeholders before, or without, any script.
import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { createSSRApp } from "vue";
import { renderToString as renderVue } from "vue/server-renderer";
import { App } from "./app.js";
import SvelteApp from "./SvelteApp.svelte";
import { VueApp } from "./vue-app.js";

export { pictures } from "./app.js";

export const pages = {
    "index.html": async () => renderToString(createElement(App)),
    "vue.html": () => renderVue(createSSRApp(VueApp)),
    "svelte.html": async () => SvelteApp.render().html,
};
