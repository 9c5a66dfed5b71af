#include "bit_cost.h"

#include <bit>

namespace picturetext {

namespace BitCost {

namespace {

// By repeated squaring of the mantissa in integers: each square doubles the
// logarithm, and its carry past 2 is the next fraction bit.
std::array<int32_t, RangeCoder::probabilityScale + 1> costs()
{
    std::array<int32_t, RangeCoder::probabilityScale + 1> costs{};
    for (int32_t p = 1; p <= RangeCoder::probabilityScale; ++p) {
        // Twice p has the same mantissa and one more whole bit.
        if (p % 2 == 0) {
            costs[p] = costs[p / 2] - scale;
            continue;
        }
        const int32_t whole = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(p))) - 1;
        // The mantissa p / 2^whole in [1, 2), with 30 fraction bits.
        constexpr int32_t mantissaBits = 30;
        uint64_t mantissa = (uint64_t{static_cast<uint32_t>(p)} << mantissaBits) >> whole;
        int32_t fraction = 0;
        for (int32_t b = 0; b < fractionBits; ++b) {
            mantissa = (mantissa * mantissa) >> mantissaBits;
            fraction *= 2;
            if (mantissa >= (uint64_t{2} << mantissaBits)) {
                mantissa >>= 1;
                ++fraction;
            }
        }
        costs[p] = RangeCoder::probabilityBits * scale - (whole * scale + fraction);
    }
    return costs;
}

} // namespace

const std::array<int32_t, RangeCoder::probabilityScale + 1> table = costs();

} // namespace BitCost

} // namespace picturetext
