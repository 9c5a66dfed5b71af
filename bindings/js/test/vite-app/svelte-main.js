// The Svelte page's script: the server's HTML taken over, so that the photo
// fades in over its placeholder once it has loaded.
import SvelteApp from "./SvelteApp.svelte";

new SvelteApp({ target: document.getElementById("pictures"), hydrate: true });
