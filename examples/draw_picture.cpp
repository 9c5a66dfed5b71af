// Draws a picture carried as text on a 24-bit colour terminal: each
// character cell is two pixels, the upper one the foreground of a half block,
// the lower one its background.
#include "picture_model.h"

#include <cstdio>
#include <string_view>

#if __has_include("example_text.h")
#include "example_text.h"
constexpr std::string_view text(exampleText, sizeof exampleText);
#else
#include "picture_text.h"
constexpr std::string_view text(pictureText, pictureTextLength);
#endif

int main()
{
    PictureStore picture;
    const PictureModel::TextCheck check =
        PictureModel::decodeCheckedText(text.data(), text.size(), picture);
    if (check.fault != PictureModel::TextFault::none) {
        std::fprintf(stderr, "draw_picture: not a picture's text (fault %d at %zu)\n",
                     static_cast<int>(check.fault), check.where);
        return 1;
    }
    using PictureModel::channel;
    using PictureModel::pictureWidth;
    for (int32_t row = 0; row < PictureModel::pictureHeight; row += 2) {
        for (int32_t column = 0; column < pictureWidth; ++column) {
            const Colour upper = picture.pixels[row * pictureWidth + column];
            const Colour lower = picture.pixels[(row + 1) * pictureWidth + column];
            std::printf("\033[38;2;%d;%d;%dm\033[48;2;%d;%d;%dm\u2580", channel(upper, 0),
                        channel(upper, 1), channel(upper, 2), channel(lower, 0), channel(lower, 1),
                        channel(lower, 2));
        }
        std::printf("\033[0m\n");
    }
    return 0;
}
