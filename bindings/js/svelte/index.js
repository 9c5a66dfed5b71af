// Svelte components, shipped as source for the app's own Svelte compiler
// (the `svelte` condition of the package's exports).
export { default as Placeholder } from "./Placeholder.svelte";
export { default as PlaceholderImage } from "./PlaceholderImage.svelte";
