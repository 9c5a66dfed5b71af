// Fitting a picture of any size to 32 x 32.
//
// The input is 8-bit R G B or R G B A, alpha not premultiplied, of any width
// and height. It is brought to 32 x 32 by contain, cover or stretch,
// resampled with a Lanczos-3 kernel as wide as the reduction (every output
// pixel a weighted mean of the input pixels around it, sharper than their
// plain average; past a reduction of 256, of the means of blocks of them),
// and flattened over a background. Everything is done in
// integers, so the CLI, the page and every binding give the same pixels for
// the same input.
#pragma once

#include "picture_model.h"
#include "picturetext/picturetext.h"

#include <cstdint>

namespace picturetext {

enum class Fit { contain, cover, stretch };

// Stands for white when more of the picture, counted by opacity, is near
// black than near white, and otherwise black.
inline constexpr Colour autoBackground = -1;

struct FitOptions {
    Fit fit = Fit::contain;
    Colour background = autoBackground; // what padding and transparency become
};

// Fits `pixels`, `channels` (3 or 4) bytes each, into `picture`; returns the
// background used.
Colour fitPicture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                  const FitOptions& options, PictureStore& picture);

// 0xRRGGBB, as people write colours, to a Colour and back.
constexpr Colour colourOfHex(long hex)
{
    return PictureModel::colourOf(int32_t(hex >> 16) & 0xFF, int32_t(hex >> 8) & 0xFF,
                                  int32_t(hex) & 0xFF);
}
constexpr long hexOfColour(Colour colour)
{
    return long(PictureModel::channel(colour, 0)) << 16 |
           long(PictureModel::channel(colour, 1)) << 8 | PictureModel::channel(colour, 2);
}

// A background as the C interface takes one: 0xRRGGBB, or
// PICTURETEXT_BACKGROUND_AUTO for the automatic choice.
constexpr Colour backgroundOfHex(long hex)
{
    return hex == PICTURETEXT_BACKGROUND_AUTO ? autoBackground : colourOfHex(hex);
}

} // namespace picturetext
