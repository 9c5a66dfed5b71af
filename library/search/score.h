// The one measure the search minimises: squared error x weight + lambda x
// bits, in integers, so that every target makes the same choices.
#pragma once

#include "bit_cost.h"
#include "picture_model.h"

#include <cstdint>
#include <limits>

namespace picturetext {

namespace Score {

using PictureModel::channelCount;
using PictureModel::pixelCount;

// Lambda is the squared error one bit is worth, in sixteenths: a squared
// error of 1 weighs 16 bits' worth of 1/1024 bit.
inline constexpr int64_t errorWeight = int64_t{16} * BitCost::scale;
inline constexpr int64_t maxLambda = int64_t{1} << 30;

// The most a picture can be off, and the most bits its path can cost: every
// decision of the longest stream at the dearest probability.
inline constexpr int64_t maxSquaredError = int64_t{255} * 255 * channelCount * pixelCount;
inline constexpr int64_t maxBits = int64_t{BitCost::maxDecision} * PictureModel::maxDecisions;
// Headroom: the worst picture at the largest lambda still fits a score,
// with room to spare (about 5 x).
static_assert(maxSquaredError * errorWeight <= std::numeric_limits<int64_t>::max() / 2);
static_assert(maxLambda * maxBits <= std::numeric_limits<int64_t>::max() / 2);

constexpr int64_t score(int64_t squaredError, int64_t lambda, int64_t bits)
{
    return squaredError * errorWeight + lambda * bits;
}

constexpr int32_t squaredError(Colour a, Colour b)
{
    int32_t sum = 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        const int32_t d = PictureModel::channel(a, c) - PictureModel::channel(b, c);
        sum += d * d;
    }
    return sum;
}

inline int64_t squaredError(const PictureStore& a, const PictureStore& b)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < pixelCount; ++i) {
        sum += squaredError(a.pixels[i], b.pixels[i]);
    }
    return sum;
}

} // namespace Score

} // namespace picturetext
