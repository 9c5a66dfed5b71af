#include "range_coder.h"

namespace picturetext {

void carry(RangeEncoder& encoder)
{
    // Digits past the capacity were never written; the stream is void then
    // and the carry has nowhere to go.
    if (encoder.outOfRoom()) {
        return;
    }
    size_t i = encoder.length - 1;
    while (encoder.text[i] == RangeCoder::lastDigit) {
        encoder.text[i--] = RangeCoder::digitZero;
    }
    ++encoder.text[i];
}

void finish(RangeEncoder& encoder)
{
    for (int32_t i = 0; i < RangeCoder::primingLength; ++i) {
        shiftOutDigit(encoder);
    }
}

} // namespace picturetext
