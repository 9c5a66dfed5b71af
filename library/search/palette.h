// The colours the search may escape: the input's own when it has few
// enough, else boxes cut by squared error and moved by Lloyd steps; and
// between passes, the means of the input pixels each chosen colour stood
// for.
#pragma once

#include "picture_model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace picturetext {

namespace Palette {

// Escape colours are palette entries; 0 needs none, slot 2 offers it.
inline constexpr int32_t maxSize = PictureModel::maxSlots - PictureModel::fixedSlots;
// Inputs with up to this many colours more than a palette holds are seeded
// by merging their rarest colours.
inline constexpr int32_t mergedColours = 8;

// Distinct colours of a picture, ascending, 0 among them when present.
std::vector<Colour> distinctColours(const PictureStore& picture);
// The same with 0 among them whether used or not: slot 2 offers it to every
// pixel.
std::vector<Colour> coloursWithBlack(const PictureStore& picture);

// Sums of the input pixels that share a colour, to move it to their mean,
// the nearest colour to them all (rounded, in integers).
struct ColourSum {
    int64_t sum[PictureModel::channelCount] = {};
    int64_t count = 0;
    // Only once a colour has been added.
    Colour mean() const;
    void add(Colour colour);
};

// A picture's distinct colours, ascending, and which of them each pixel
// is: what depends on a pixel's colour alone is worked out once a colour.
struct ColourIndex {
    std::vector<Colour> colours;
    std::array<uint16_t, PictureModel::pixelCount> of;
};
ColourIndex indexColours(const PictureStore& picture);

// The input's colours when they fit a palette; a few too many, merged; else
// a cluster of maxSize.
std::vector<Colour> seed(const PictureStore& input);

// Up to `size` colours by cutting the box of most squared error in two
// along its channel of most spread, where the halves' error is least, then
// moved by Lloyd steps.
std::vector<Colour> cluster(const PictureStore& input, int32_t size);

// The input's colours but 0, the rarest merged into its nearest (0 among
// the candidates) one at a time until at most `size` remain: for a picture
// of a few colours too many, a far better seed than clusters, which move
// every colour.
std::vector<Colour> merged(const PictureStore& input, int32_t size);

// Every colour but 0 of `colours` that a pixel took moved to the mean of
// the input pixels that took it: pixel i took colours[taken[i]].
std::vector<Colour> means(const PictureStore& input, const std::vector<Colour>& colours,
                          const std::array<uint8_t, PictureModel::pixelCount>& taken);

} // namespace Palette

} // namespace picturetext
