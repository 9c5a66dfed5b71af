// Types for `?picturetext` imports: /// <reference types="picturetext/vite-client" />
declare module "*?picturetext" {
    const picture: import("./vite.js").PictureTextImport;
    export default picture;
}
