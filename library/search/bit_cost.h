// What a decision costs in bits, as the search counts it: -log2 of the
// chance the model gives it, in 1/1024 bit so that every cost is an integer
// and every target counts the same bits.
#pragma once

#include "picture_model.h"

#include <array>
#include <cstdint>

namespace picturetext {

namespace BitCost {

inline constexpr int32_t fractionBits = 10;
inline constexpr int32_t scale = 1 << fractionBits; // one bit

// -log2(p / 32768) in 1/1024 bit for p in 1 ... 32768 (entry 0 unused).
extern const std::array<int32_t, RangeCoder::probabilityScale + 1> table;

// The most a decision costs: p is never below 1.
inline constexpr int32_t maxDecision = RangeCoder::probabilityBits * scale;
// An escape's colour: 24 decisions at even odds.
inline constexpr int32_t colour = PictureModel::colourBits * scale;

// The bits of a slot's decision under p, the chance of a 0 (a rejection).
inline int32_t reject(Probability p)
{
    return table[p];
}
inline int32_t accept(Probability p)
{
    return table[RangeCoder::probabilityScale - p];
}

} // namespace BitCost

} // namespace picturetext
