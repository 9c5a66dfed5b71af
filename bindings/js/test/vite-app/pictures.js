// The pictures as the plugin gives them: { text, width, height, dataURL }.
export { default as photo } from "./pictures/photo.jpg?picturetext";
export { default as icon } from "./pictures/icon.png?picturetext";
