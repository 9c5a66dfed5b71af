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
// code and range, low and range, and a cursor into the text.
#pragma once

#include <cstdint>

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

inline constexpr int32_t split(int32_t range, Probability p)
{
    return (range >> probabilityBits) * p;
}

} // namespace RangeCoder

namespace RangeDecoder {

// Next character to read, and the end of the text.
extern const char* cursor;
extern const char* end;
extern int32_t code;
extern int32_t range;
// Digits asked for past the end of the text, each read as 0; a complete
// text leaves this at 0.
extern int32_t missingDigits;

// Points the decoder at another text of `length` characters and resets it.
// The program's own text is in place from the start and needs no call.
void start(const char* text, int32_t length);

inline void shiftInDigit()
{
    int32_t digit = 0;
    if (cursor == end) {
        ++missingDigits;
    } else {
        digit = *cursor++ - RangeCoder::digitZero;
    }
    // The remainder only matters for a malformed text: it keeps code within
    // the window whatever the digits are.
    code = (code % RangeCoder::renormalisationThreshold) * RangeCoder::base + digit;
}

void prime();

inline int32_t decodeBit(Probability p)
{
    const int32_t split = RangeCoder::split(range, p);
    const int32_t bit = code >= split;
    if (bit != 0) {
        code -= split;
        range -= split;
    } else {
        range = split;
    }
    while (range < RangeCoder::renormalisationThreshold) {
        range *= RangeCoder::base;
        shiftInDigit();
    }
    return bit;
}

} // namespace RangeDecoder

namespace RangeEncoder {

// Where the digits go, and how many have been written.
extern char* text;
extern int32_t length;
extern int32_t low;
extern int32_t range;

// Starts a new stream written to `out`, which must have room for every
// digit the decisions will produce (two per decision at most, plus four).
void start(char* out);

inline void shiftOutDigit()
{
    text[length++] =
        static_cast<char>(low / RangeCoder::renormalisationThreshold + RangeCoder::digitZero);
    low = (low % RangeCoder::renormalisationThreshold) * RangeCoder::base;
}

// Adds one to the digits already written. While none is written, low + range
// stays within the initial range and no carry arises; after that the final
// value stays below it too, so the carry always stops at some digit.
void carry();

// Writes the four digits of low, so that the decoder ends on code 0.
void finish();

inline void encodeBit(int32_t bit, Probability p)
{
    const int32_t split = RangeCoder::split(range, p);
    if (bit != 0) {
        low += split;
        range -= split;
    } else {
        range = split;
    }
    if (low >= RangeCoder::windowSize) {
        carry();
        low -= RangeCoder::windowSize;
    }
    while (range < RangeCoder::renormalisationThreshold) {
        range *= RangeCoder::base;
        shiftOutDigit();
    }
}

} // namespace RangeEncoder
