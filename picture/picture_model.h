// Candidate-colour picture model.
//
// A picture is 32 x 32 pixels, row-major, each a 24-bit Colour. For every
// pixel the coder walks a list of candidate colours, the slots:
//
//     slot 0     the pixel before (0 for the first pixel)
//     slot 1     the pixel above (0 in the first row)
//     slot 2     the colour 0
//     slot 3...  every colour coded through an escape so far, in order
//
// and codes one decision per slot, in order, 1 for "the pixel is this slot's
// colour", until a 1. Each slot index has its own adaptive Probability of
// being rejected. When every slot is rejected the pixel escapes: its colour
// follows as 24 even decisions, most significant bit first, and is appended
// as a new slot. The decoder appends what it reads without comparing it to
// the slots already there; the encoder accepts the first slot whose colour
// equals the pixel's, so a colour escapes only once.
//
// There are 96 slots at most, so a picture holds at most 93 escape colours:
// every colour but 0, which slot 2 always offers.
//
// The picture, the slots and the coder are plain values owned by the caller.
#pragma once

#include "range_coder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace picturetext {

// Bits 0-7 are the first channel listed, 8-15 the second, 16-23 the third.
using Colour = int32_t;

namespace PictureModel {

inline constexpr int32_t pictureWidth = 32;
inline constexpr int32_t pictureHeight = 32;
inline constexpr int32_t pixelCount = pictureWidth * pictureHeight;
inline constexpr int32_t fixedSlots = 3;
inline constexpr int32_t maxSlots = 96;
inline constexpr int32_t colourBits = 24;
// Channels of a colour, and bytes of a pixel in R G B form.
inline constexpr int32_t channelCount = 3;
// A shift of 4 moves a probability 1/16 of the way to its end each time;
// below 16 (or above 32752) the step truncates to 0, so probabilities stay
// within 15 ... 32753 and never reach 0 or the scale.
inline constexpr int32_t adaptationShift = 4;

// The one listing line per pixel: its three channels, low byte first.
inline constexpr char listingFormat[] = "%i %i %i\n";

constexpr int32_t channel(Colour colour, int32_t index)
{
    return (colour >> (8 * index)) & 0xFF;
}

// The inverse of channel: three 8-bit channels, first listed first.
constexpr Colour colourOf(int32_t first, int32_t second, int32_t third)
{
    return first | second << 8 | third << 16;
}

// The probability of a slot after a decision on it; shared by both sides.
constexpr Probability adapted(Probability p, int32_t accepted)
{
    return accepted != 0 ? p - (p >> adaptationShift)
                         : p + ((RangeCoder::probabilityScale - p) >> adaptationShift);
}

// Within 15 ... 32753 range >> 15 >= 27 leaves at least 27 * 15 = 405 after
// a decision, and 405 * 96^2 passes 96^3: two digits, not the coder's three.
inline constexpr int32_t maxDigitsPerModelDecision = 2;
// A pixel takes at most one decision per slot, and at most 93 pixels add 24
// for their colour; the longest text is every decision at its most digits,
// then the four that end the stream.
inline constexpr size_t maxDecisions =
    size_t(pixelCount) * maxSlots + size_t(maxSlots - fixedSlots) * colourBits;
inline constexpr size_t maxTextLength =
    maxDigitsPerModelDecision * maxDecisions + RangeCoder::primingLength;

} // namespace PictureModel

struct PictureStore {
    std::array<Colour, PictureModel::pixelCount> pixels{};

    bool operator==(const PictureStore&) const = default;
};

struct CandidateSlots {
    Colour slots[PictureModel::maxSlots];
    int32_t slotCount;
    Probability slotProbability[PictureModel::maxSlots];

    constexpr CandidateSlots() : slots{}, slotCount(PictureModel::fixedSlots), slotProbability{}
    {
        for (Probability& p : slotProbability) {
            p = RangeCoder::evenProbability;
        }
    }
};

namespace PictureModel {

// Slot 0 becomes the pixel before pixel i, slot 1 the pixel above.
constexpr void enterPixel(CandidateSlots& slots, const PictureStore& picture, int32_t i)
{
    slots.slots[0] = i > 0 ? picture.pixels[i - 1] : 0;
    slots.slots[1] = i >= pictureWidth ? picture.pixels[i - pictureWidth] : 0;
}

constexpr int32_t decodeSlot(RangeDecoder& decoder, CandidateSlots& slots, int32_t k)
{
    const int32_t accepted = decodeBit(decoder, slots.slotProbability[k]);
    slots.slotProbability[k] = adapted(slots.slotProbability[k], accepted);
    return accepted;
}

// Decodes the text `given` is on into `picture`, starting from `slots` as
// constructed. Returns the number of pixels decoded: pixelCount, or fewer
// where the text asks for a 97th slot. Usable at compile time, so that a
// program can refuse to build with a text that is not a picture.
constexpr int32_t decodePicture(RangeDecoder& given, CandidateSlots& slots, PictureStore& picture)
{
    // Worked on as a local copy: stores to the slots and the picture cannot
    // alias it, so the coder's registers stay in machine registers.
    RangeDecoder decoder = given;
    prime(decoder);
    int32_t i = 0;
    for (; i < pixelCount; ++i) {
        enterPixel(slots, picture, i);
        int32_t k = 0;
        while (k < slots.slotCount && decodeSlot(decoder, slots, k) == 0) {
            ++k;
        }
        if (k == slots.slotCount) {
            if (slots.slotCount == maxSlots) {
                break;
            }
            Colour colour = 0;
            for (int32_t b = 0; b < colourBits; ++b) {
                colour = 2 * colour + decodeBit(decoder, RangeCoder::evenProbability);
            }
            slots.slots[slots.slotCount++] = colour;
        }
        picture.pixels[i] = slots.slots[k];
    }
    given = decoder;
    return i;
}

// Encodes `picture`, starting from `slots` as constructed, with a
// RangeEncoder, or counts its digits with a RangeCounter. Returns the number
// of pixels encoded: pixelCount, or fewer where a colour would need a 97th
// slot, in which case the stream is incomplete and not finished. Out of room
// or not, the encoder's length is what the whole text needs.
template <typename Coder>
int32_t encodePicture(Coder& encoder, CandidateSlots& slots, const PictureStore& picture);

// Encodes (or counts) pixels from ... to - 1 of `picture` and no more, where
// `encoder` and `slots` stand after pixel from - 1: a picture that differs
// only from pixel `from` on may resume from the state another one had there.
// Returns `to`, or the pixel that would need a 97th slot. The stream is not
// finished.
template <typename Coder>
int32_t encodePixels(Coder& encoder, CandidateSlots& slots, const PictureStore& picture,
                     int32_t from, int32_t to);

// The length of `picture`'s exact text, measured without writing it; 0 when
// a colour would need a 97th slot.
size_t textLength(const PictureStore& picture);

// Encodes `picture` into a fresh `text`. Returns the number of pixels encoded:
// pixelCount, or fewer where a colour would need a 97th slot, in which case
// `text` is left empty.
int32_t encodeExactly(const PictureStore& picture, std::string& text);

// A picture as pixelCount x channelCount bytes, R G B, row-major, and back.
PictureStore pictureOf(const unsigned char* rgb);
void rgbOf(const PictureStore& picture, unsigned char* rgb);

// What is wrong with a text that is not a picture, and where.
enum class TextFault {
    none,
    badCharacter, // `where`: offset of a character outside 0x20 ... 0x7F
    tooShort,     // `where`: the length, where the decoder ran out
    leftOver,     // `where`: offset of the first character not needed
    tooManySlots, // `where`: the pixel that would need a 97th slot
};

struct TextCheck {
    TextFault fault;
    size_t where;
};

// Checks and decodes any text into `picture`; it never reads outside the
// text nor writes outside the slots. Usable at compile time too.
constexpr TextCheck decodeCheckedText(const char* text, size_t length, PictureStore& picture)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < RangeCoder::digitZero || text[i] > RangeCoder::lastDigit) {
            return {TextFault::badCharacter, i};
        }
    }
    RangeDecoder decoder(text, length);
    CandidateSlots slots;
    const int32_t decoded = decodePicture(decoder, slots, picture);
    // Digits read as 0 past the end make anything after them meaningless,
    // so a short text is reported before what it led to.
    if (decoder.missingDigits > 0) {
        return {TextFault::tooShort, length};
    }
    if (decoded < pixelCount) {
        return {TextFault::tooManySlots, size_t(decoded)};
    }
    if (decoder.cursor != decoder.end) {
        return {TextFault::leftOver, size_t(decoder.cursor - text)};
    }
    return {TextFault::none, 0};
}

} // namespace PictureModel

} // namespace picturetext
