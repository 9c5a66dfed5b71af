// Base-96 binary range coder.
//
// The code stream is one long number written in base 96, most significant
// digit first, one digit per character: 0x20 (space) is digit 0, 0x7F (DEL)
// digit 95. Every character from 0x20 to 0x7F is a digit, so a compressed
// picture is an ordinary text constant.
//
// Each binary decision is coded under a Probability p, the chance p / 32768
// that the decision is 0. The current interval [0, range) is cut at
//
//     split = (range >> 15) * p
//
// and [0, split) stands for 0, [split, range) for 1. Whenever range falls
// below 96^3 it is widened by one digit, so range always holds three to four
// digits and every value fits in a signed 32-bit word.
//
// The decoder holds `code`, the stream's value relative to the bottom of the
// interval, in a four-digit window: it reads four digits before the first
// decision and one more each time range is widened. The encoder holds `low`,
// the bottom of the interval in the same window, writes the window's top
// digit each time range is widened, and at the end writes the four digits of
// `low`, the lowest value in the final interval. A carry out of the window
// is added to the digits already written.
//
// That's all there is to it: two words of arithmetic state on each side,
// code and range, low and range, and a cursor into the text. Each side is a
// plain value owned by its caller; copying one is how to try an alternative.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picturetext {

// The chance p / 32768 that a decision is 0.
using Probability = int32_t;

namespace RangeCoder {

inline constexpr int32_t base = 96;
// The characters that stand for digits 0 and 95.
inline constexpr int32_t digitZero = 0x20;
inline constexpr int32_t lastDigit = digitZero + base - 1;
// The window holds four digits; range is widened as soon as its top digit
// is gone, which keeps range >> 15 at least 27 and every split inside the
// interval for any p in 1 ... 32767.
inline constexpr int32_t renormalisationThreshold = base * base * base;
inline constexpr int32_t windowSize = base * renormalisationThreshold;
// 95 * 96^3, not 96^4: range starts below the window like every later range,
// and the stream's first digit is at most 94.
inline constexpr int32_t initialRange = 95 * renormalisationThreshold;
// 15 bits: range >> 15 is at most 2591, so a split stays below 2^31.
inline constexpr int32_t probabilityBits = 15;
inline constexpr Probability probabilityScale = 1 << probabilityBits;
inline constexpr Probability evenProbability = probabilityScale / 2;
inline constexpr int32_t primingLength = 4;
// After a decision range is at least (range >> 15) * 1 >= 27, on either
// side of the split: the part above it is (range mod 2^15) + (range >> 15)
// * (2^15 - p). 27 needs three digits to pass 96^3 again (27 * 96^2 is
// below it), so no decision writes more than three.
inline constexpr int32_t maxDigitsPerDecision = 3;

inline constexpr int32_t split(int32_t range, Probability p)
{
    return (range >> probabilityBits) * p;
}

} // namespace RangeCoder

struct RangeDecoder {
    // Next character to read, and the end of the text.
    const char* cursor;
    const char* end;
    int32_t code = 0;
    int32_t range = RangeCoder::initialRange;
    // Digits asked for past the end of the text, each read as 0; a complete
    // text leaves this at 0.
    int32_t missingDigits = 0;

    constexpr RangeDecoder(const char* text, size_t length) : cursor(text), end(text + length) {}
};

constexpr void shiftInDigit(RangeDecoder& decoder)
{
    int32_t digit = 0;
    if (decoder.cursor == decoder.end) {
        ++decoder.missingDigits;
    } else {
        digit = *decoder.cursor++ - RangeCoder::digitZero;
    }
    // The remainder only matters for a malformed text: it keeps code within
    // the window whatever the digits are.
    decoder.code = (decoder.code % RangeCoder::renormalisationThreshold) * RangeCoder::base + digit;
}

constexpr void prime(RangeDecoder& decoder)
{
    for (int32_t i = 0; i < RangeCoder::primingLength; ++i) {
        shiftInDigit(decoder);
    }
}

constexpr int32_t decodeBit(RangeDecoder& decoder, Probability p)
{
    const int32_t split = RangeCoder::split(decoder.range, p);
    const int32_t bit = decoder.code >= split;
    if (bit != 0) {
        decoder.code -= split;
        decoder.range -= split;
    } else {
        decoder.range = split;
    }
    while (decoder.range < RangeCoder::renormalisationThreshold) {
        decoder.range *= RangeCoder::base;
        shiftInDigit(decoder);
    }
    return bit;
}

struct RangeEncoder {
    // Where the digits go and how many fit there. `length` counts every
    // digit the decisions produce, also those past the capacity, which are
    // not written: a null text of capacity 0 measures a stream's length.
    char* text;
    size_t capacity;
    size_t length = 0;
    int32_t low = 0;
    int32_t range = RangeCoder::initialRange;

    constexpr RangeEncoder(char* out, size_t room) : text(out), capacity(room) {}

    // The stream did not fit: what was written is not a text.
    constexpr bool outOfRoom() const { return length > capacity; }
};

inline void shiftOutDigit(RangeEncoder& encoder)
{
    if (encoder.length < encoder.capacity) {
        encoder.text[encoder.length] = static_cast<char>(
            encoder.low / RangeCoder::renormalisationThreshold + RangeCoder::digitZero);
    }
    ++encoder.length;
    encoder.low = (encoder.low % RangeCoder::renormalisationThreshold) * RangeCoder::base;
}

// The digits a stream of decisions takes, counted without coding them: a
// digit goes out each time range falls below the threshold, whatever low
// holds, so a count keeps range alone, and neither low nor its carries
// (which change digits, never their number).
struct RangeCounter {
    size_t length = 0;
    int32_t range = RangeCoder::initialRange;
};

inline void encodeBit(RangeCounter& counter, int32_t bit, Probability p)
{
    const int32_t split = RangeCoder::split(counter.range, p);
    counter.range = bit != 0 ? counter.range - split : split;
    while (counter.range < RangeCoder::renormalisationThreshold) {
        counter.range *= RangeCoder::base;
        ++counter.length;
    }
}

// The four digits that end every stream.
inline void finish(RangeCounter& counter)
{
    counter.length += RangeCoder::primingLength;
}

// Adds one to the digits already written. While none is written, low + range
// stays within the initial range and no carry arises; after that the final
// value stays below it too, so the carry always stops at some digit.
void carry(RangeEncoder& encoder);

// Writes the four digits of low, so that the decoder ends on code 0.
void finish(RangeEncoder& encoder);

inline void encodeBit(RangeEncoder& encoder, int32_t bit, Probability p)
{
    const int32_t split = RangeCoder::split(encoder.range, p);
    if (bit != 0) {
        encoder.low += split;
        encoder.range -= split;
    } else {
        encoder.range = split;
    }
    if (encoder.low >= RangeCoder::windowSize) {
        carry(encoder);
        encoder.low -= RangeCoder::windowSize;
    }
    while (encoder.range < RangeCoder::renormalisationThreshold) {
        encoder.range *= RangeCoder::base;
        shiftOutDigit(encoder);
    }
}

} // namespace picturetext
