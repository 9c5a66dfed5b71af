// The Vue page's script: the server's HTML taken over, so that the photo
// fades in over its placeholder once it has loaded.
import { createSSRApp } from "vue";
import { VueApp } from "./vue-app.js";

createSSRApp(VueApp).mount("#pictures");
