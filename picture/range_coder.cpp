#include "range_coder.h"

#include "picture_text.h"

namespace RangeDecoder {

// Constant-initialised on the program's own text, so that it can be decoded
// during static initialisation without anything running first.
constinit const char* cursor = pictureText;
constinit const char* end = pictureText + pictureTextLength;
constinit int32_t code = 0;
constinit int32_t range = RangeCoder::initialRange;
constinit int32_t missingDigits = 0;

void start(const char* text, int32_t length)
{
    cursor = text;
    end = text + length;
    code = 0;
    range = RangeCoder::initialRange;
    missingDigits = 0;
}

void prime()
{
    for (int32_t i = 0; i < RangeCoder::primingLength; ++i) {
        shiftInDigit();
    }
}

} // namespace RangeDecoder

namespace RangeEncoder {

constinit char* text = nullptr;
constinit int32_t length = 0;
constinit int32_t low = 0;
constinit int32_t range = RangeCoder::initialRange;

void start(char* out)
{
    text = out;
    length = 0;
    low = 0;
    range = RangeCoder::initialRange;
}

void carry()
{
    int32_t i = length - 1;
    while (text[i] == RangeCoder::lastDigit) {
        text[i--] = RangeCoder::digitZero;
    }
    ++text[i];
}

void finish()
{
    for (int32_t i = 0; i < RangeCoder::primingLength; ++i) {
        shiftOutDigit();
    }
}

} // namespace RangeEncoder
