// Vue components: the placeholder's data URL is computed while rendering,
// so that the server renderer writes it into the HTML and it shows before
// any script runs. Written with render functions, so that no SFC build is
// needed.
import { defineComponent, h, onMounted, ref } from "vue";
import { beforeFade, fadeStyle, frameStyle, layerStyle, placeholderAttributes } from "./frame.js";

const placeholderProps = {
    text: { type: String, required: true },
    width: Number,
    height: Number,
    soft: Boolean,
    transparent: Boolean,
};

/** <Placeholder :text width height soft transparent />: the text's picture as an <img>. */
export const Placeholder = defineComponent({
    name: "Placeholder",
    props: placeholderProps,
    setup(props) {
        return () => h("img", placeholderAttributes(props));
    },
});

/**
 * <PlaceholderImage :text src alt width height />: the picture at `src`,
 * faded in over the text's placeholder once it has loaded.
 */
export const PlaceholderImage = defineComponent({
    name: "PlaceholderImage",
    // Other attributes are the picture's, as in React and Svelte, not the frame's.
    inheritAttrs: false,
    props: {
        ...placeholderProps,
        src: { type: String, required: true },
        alt: { type: String, required: true },
        width: { type: Number, required: true },
        height: { type: Number, required: true },
    },
    setup(props, { attrs }) {
        const loaded = ref(false);
        const covered = ref(false);
        const image = ref(null);
        const show = () => {
            beforeFade(image.value);
            loaded.value = true;
        };
        // A picture that loaded before the page's script ran fires no load
        // event the component can hear.
        onMounted(() => {
            if (image.value?.complete && image.value.naturalWidth > 0) {
                show();
            }
        });
        return () => {
            const { src, alt, width, height } = props;
            const placeholder = { ...placeholderAttributes(props), style: layerStyle };
            return h("span", { style: frameStyle(width, height) }, [
                covered.value ? null : h("img", placeholder),
                h("img", {
                    ...attrs, src, alt, width, height, ref: image,
                    style: { ...layerStyle, ...fadeStyle(loaded.value) },
                    onLoad: show,
                    // Gone once the picture covers it, so that a transparent
                    // picture shows the page.
                    onTransitionend: () => (covered.value = true),
                }),
            ]);
        };
    },
});
