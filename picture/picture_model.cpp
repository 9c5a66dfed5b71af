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

} // namespace PictureModel
