// Each subpath used as its README shows, through the package's own exports
// and declarations: tsc must accept this, and refuse what is marked.
/// <reference path="../../vite-client.d.ts" />
import { placeholderURL } from "picturetext/placeholder";
import { Placeholder, PlaceholderImage } from "picturetext/react";
import * as vue from "picturetext/vue";
import * as svelte from "picturetext/svelte";
import { blurProps } from "picturetext/next";
import { encodePixels } from "picturetext/pixels";
import picturetext, { type PictureTextImport } from "picturetext/vite";
import photo from "./a.jpg?picturetext";

const url: string = placeholderURL("text", { soft: false, transparent: false });
const props: { placeholder: "blur"; blurDataURL: string } = blurProps("text");
const imported: PictureTextImport = photo;
const elements = [
    <Placeholder text="text" width={240} height={160} className="shown" />,
    <PlaceholderImage text="text" src="/a.jpg" alt="" width={240} height={160} />,
];
// @ts-expect-error the picture over the placeholder needs its alt text
const missing = <PlaceholderImage text="text" src="/a.jpg" width={240} height={160} />;
const components = [vue.Placeholder, vue.PlaceholderImage,
    svelte.Placeholder, svelte.PlaceholderImage];
const plugin = picturetext({ maxLength: 100, fit: "stretch", cacheDir: "cache" });
const texts: Promise<string>[] = [
    encodePixels({ data: new Uint8Array(12), info: { width: 2, height: 2, channels: 3 } }),
    encodePixels({ data: new Uint8Array(4), width: 2, height: 2, channels: 1 }, { maxLength: 60 }),
    // @ts-expect-error five channels are not pixels
    encodePixels({ data: new Uint8Array(20), width: 2, height: 2, channels: 5 }),
];
export { url, props, imported, elements, missing, components, plugin, texts };
