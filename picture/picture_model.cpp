#include "picture_model.h"

namespace PictureStore {
constinit Colour pixels[PictureModel::pixelCount] = {};
} // namespace PictureStore

namespace CandidateSlots {
constinit Colour slots[PictureModel::maxSlots] = {};
constinit int32_t slotCount = PictureModel::fixedSlots;
constinit Probability slotProbability[PictureModel::maxSlots] = {};
} // namespace CandidateSlots

namespace PictureModel {

using namespace CandidateSlots;
using PictureStore::pixels;

namespace {

void resetSlots()
{
    for (int32_t k = 0; k < maxSlots; ++k) {
        slots[k] = 0;
        slotProbability[k] = RangeCoder::evenProbability;
    }
    slotCount = fixedSlots;
}

void enterPixel(int32_t i)
{
    slots[0] = i > 0 ? pixels[i - 1] : 0;
    slots[1] = i >= pictureWidth ? pixels[i - pictureWidth] : 0;
}

int32_t decodeSlot(int32_t k)
{
    const int32_t accepted = RangeDecoder::decodeBit(slotProbability[k]);
    slotProbability[k] = adapted(slotProbability[k], accepted);
    return accepted;
}

int32_t encodeSlot(int32_t k, int32_t accepted)
{
    RangeEncoder::encodeBit(accepted, slotProbability[k]);
    slotProbability[k] = adapted(slotProbability[k], accepted);
    return accepted;
}

} // namespace

int32_t decodePicture()
{
    RangeDecoder::prime();
    resetSlots();
    for (int32_t i = 0; i < pixelCount; ++i) {
        enterPixel(i);
        int32_t k = 0;
        while (k < slotCount && decodeSlot(k) == 0) {
            ++k;
        }
        if (k == slotCount) {
            if (slotCount == maxSlots) {
                return i;
            }
            Colour colour = 0;
            for (int32_t b = 0; b < colourBits; ++b) {
                colour = 2 * colour + RangeDecoder::decodeBit(RangeCoder::evenProbability);
            }
            slots[slotCount++] = colour;
        }
        pixels[i] = slots[k];
    }
    return pixelCount;
}

int32_t encodePicture()
{
    resetSlots();
    for (int32_t i = 0; i < pixelCount; ++i) {
        enterPixel(i);
        const Colour colour = pixels[i];
        int32_t k = 0;
        while (k < slotCount && encodeSlot(k, slots[k] == colour) == 0) {
            ++k;
        }
        if (k == slotCount) {
            if (slotCount == maxSlots) {
                return i;
            }
            for (int32_t b = colourBits - 1; b >= 0; --b) {
                RangeEncoder::encodeBit((colour >> b) & 1, RangeCoder::evenProbability);
            }
            slots[slotCount++] = colour;
        }
    }
    RangeEncoder::finish();
    return pixelCount;
}

TextCheck decodeText(const char* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] < RangeCoder::digitZero || text[i] > RangeCoder::lastDigit) {
            return {TextFault::badCharacter, i};
        }
    }
    RangeDecoder::start(text, length);
    const int32_t decoded = decodePicture();
    // Digits read as 0 past the end make anything after them meaningless,
    // so a short text is reported before what it led to.
    if (RangeDecoder::missingDigits > 0) {
        return {TextFault::tooShort, length};
    }
    if (decoded < pixelCount) {
        return {TextFault::tooManySlots, decoded};
    }
    if (RangeDecoder::cursor != RangeDecoder::end) {
        return {TextFault::leftOver, static_cast<int32_t>(RangeDecoder::cursor - text)};
    }
    return {TextFault::none, 0};
}

} // namespace PictureModel
