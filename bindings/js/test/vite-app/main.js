// Each picture's placeholder, as the plugin built it, at the picture's proportions.
import photo from "./pictures/photo.jpg?picturetext";
import icon from "./pictures/icon.png?picturetext";

for (const picture of [photo, icon]) {
    const image = new Image(picture.width, picture.height);
    image.src = picture.dataURL;
    image.alt = "";
    image.dataset.text = picture.text;
    document.getElementById("pictures").append(image);
}
