// A picture whose black is to be clear, brought to the colours to encode:
// what is mostly clear is black, what is not keeps its own colour and is
// never black. Alpha is recovered from the picture fitted over black and
// over white, so that any fit, however it resamples, serves.
#include "picturetext/picturetext.h"

#include <algorithm>

namespace {

constexpr int channels = 3;
constexpr int opaque = 255;

} // namespace

extern "C" int picturetext_clear_black(const unsigned char over_black[PICTURETEXT_RGB_BYTES],
                                       const unsigned char over_white[PICTURETEXT_RGB_BYTES],
                                       unsigned char rgb[PICTURETEXT_RGB_BYTES])
{
    if (over_black == nullptr || over_white == nullptr || rgb == nullptr) {
        return PICTURETEXT_BAD_ARGUMENT;
    }
    for (int i = 0; i < PICTURETEXT_RGB_BYTES; i += channels) {
        // Over white a pixel of alpha a is its colour times a plus
        // (1 - a) * 255; over black its colour times a alone.
        int gap = 0;
        for (int c = 0; c < channels; ++c) {
            gap += over_white[i + c] - over_black[i + c];
        }
        const int alpha = std::clamp(opaque - (gap + channels / 2) / channels, 0, opaque);
        bool black = true;
        for (int c = 0; c < channels; ++c) {
            const int own =
                2 * alpha < opaque
                    ? 0
                    : std::min(opaque, (over_black[i + c] * opaque + alpha / 2) / alpha);
            rgb[i + c] = static_cast<unsigned char>(own);
            black = black && own == 0;
        }
        // An opaque black would read as clear: the nearest colour that is not.
        if (black && 2 * alpha >= opaque) {
            rgb[i + channels - 1] = 1;
        }
    }
    return PICTURETEXT_OK;
}
