// Next.js: the props next/image takes for a placeholder shown while the
// picture loads. Next draws blurDataURL blurred by itself, so the picture
// is the text's own, sharp.
import { placeholderURL } from "./placeholder.js";

/** { placeholder: "blur", blurDataURL } for <Image> of next/image. */
export function blurProps(text, options = {}) {
    return { placeholder: "blur", blurDataURL: placeholderURL(text, options) };
}
