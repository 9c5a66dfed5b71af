// One pass of the search: the picture a palette gives at one lambda, found
// by a beam search over the model's own decisions. Everything above it
// (the bisections, the reseeds, the targets) only chooses its inputs.
#pragma once

#include "palette_view.h"
#include "settings.h"

#include <array>
#include <cstdint>

namespace picturetext {

namespace Search {

struct PassResult {
    PictureStore picture;
    // The view's entry of each pixel.
    std::array<Entry, PictureModel::pixelCount> entries;
    // What the chosen path's decisions cost, in 1/1024 bit, escapes at
    // their full 24 bits.
    int64_t bits;
};

// The picture of least squared error x weight + lambda x bits from one
// palette, by a beam search over the model's own decisions.
PassResult runPass(const PictureStore& input, const PaletteView& view, const Effort& effort,
                   int64_t lambda);

} // namespace Search

} // namespace picturetext
