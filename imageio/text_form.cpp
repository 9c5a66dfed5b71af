// The text: the picture's code stream, one character per base-96 digit,
// read by the library's one rule for what an input holds.
#include "forms.h"
#include "picturetext/picturetext.h"

#include <string>

namespace picturetext {

std::string readText(std::string_view input, PictureStore& picture, int form, bool* clear)
{
    // A safe text spells a plain text a little shorter than itself; a
    // literal's contents are shorter still.
    std::string text(input.size() + 1, '\0');
    size_t length = 0;
    size_t where = 0;
    int declared = 0;
    const int status = picturetext_read(input.data(), input.size(), form, text.data(), text.size(),
                                        &length, &declared, &where);
    if (status != PICTURETEXT_OK) {
        char line[160];
        picturetext_message(status, where, input.data(), length, line, sizeof line);
        return line;
    }
    // A text read is a picture.
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    picturetext_decode(text.data(), length, rgb, nullptr);
    picture = PictureModel::pictureOf(rgb);
    if (clear != nullptr) {
        *clear = declared != 0;
    }
    return {};
}

} // namespace picturetext
