// The text: the picture's code stream, one character per base-96 digit,
// read by the library's one rule for what an input holds.
#include "forms.h"
#include "picturetext/picturetext.h"

#include <string>

namespace picturetext {

std::string readText(std::string_view input, PictureStore& picture)
{
    std::string text(input.size() + 1, '\0');
    size_t length = 0;
    size_t where = 0;
    const int status = picturetext_read_text(input.data(), input.size(), text.data(), text.size(),
                                             &length, &where);
    if (status != PICTURETEXT_OK) {
        char line[160];
        picturetext_message(status, where, input.data(), length, line, sizeof line);
        return line;
    }
    // A text read is a picture.
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    picturetext_decode(text.data(), length, rgb, nullptr);
    picture = PictureModel::pictureOf(rgb);
    return {};
}

} // namespace picturetext
