/*
 * Turns a picture into its text, or only counts that text's characters, and converts pictures to
 * and from R G B bytes. One templated pixel loop serves both jobs, so a counted length and a
 * written text come from the same decisions. The coder and the slots carry all state from pixel to
 * pixel and must advance together.
 */
#include "picture_model.h"

namespace picturetext {

namespace PictureModel {

namespace {

template <typename Coder>
int32_t encodeSlot(Coder& encoder, CandidateSlots& slots, int32_t k, int32_t accepted)
{
    encodeBit(encoder, accepted, slots.slotProbability[k]);
    // Adapted only after the bit is coded, as decodeSlot does; the other order would put the two
    // sides out of step. From 16384, an acceptance gives 15360 and a rejection 17408.
    slots.slotProbability[k] = adapted(slots.slotProbability[k], accepted);
    return accepted;
}

} // namespace

template <typename Coder>
int32_t encodePixels(Coder& encoder, CandidateSlots& slots, const PictureStore& picture,
                     int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        enterPixel(slots, picture, i);
        const Colour colour = picture.pixels[i];
        int32_t k = 0;
        while (k < slots.slotCount &&
               encodeSlot(encoder, slots, k, slots.slots[k] == colour) == 0) {
            ++k;
        }
        if (k == slots.slotCount) {
            // The rejections of pixel i are already coded here, so coder and slots cannot be
            // resumed after this return.
            if (slots.slotCount == maxSlots) {
                return i;
            }
            // Top bit first, because decodePicture doubles its value before adding each bit.
            for (int32_t b = colourBits - 1; b >= 0; --b) {
                encodeBit(encoder, (colour >> b) & 1, RangeCoder::evenProbability);
            }
            slots.slots[slots.slotCount++] = colour;
        }
    }
    return to;
}

template <typename Coder>
int32_t encodePicture(Coder& encoder, CandidateSlots& slots, const PictureStore& picture)
{
    const int32_t encoded = encodePixels(encoder, slots, picture, 0, pixelCount);
    if (encoded == pixelCount) {
        finish(encoder);
    }
    return encoded;
}

// Both coders, for the search's lengths and for the texts themselves.
template int32_t encodePixels(RangeEncoder&, CandidateSlots&, const PictureStore&, int32_t,
                              int32_t);
template int32_t encodePixels(RangeCounter&, CandidateSlots&, const PictureStore&, int32_t,
                              int32_t);
template int32_t encodePicture(RangeEncoder&, CandidateSlots&, const PictureStore&);
template int32_t encodePicture(RangeCounter&, CandidateSlots&, const PictureStore&);

size_t textLength(const PictureStore& picture)
{
    RangeCounter measure;
    CandidateSlots slots;
    // 0 cannot be mistaken for a length, since a finished text has at least its closing digits.
    return encodePicture(measure, slots, picture) == pixelCount ? measure.length : 0;
}

int32_t encodeExactly(const PictureStore& picture, std::string& text)
{
    // The first pass only counts.
    RangeCounter measure;
    CandidateSlots slots;
    const int32_t encoded = encodePicture(measure, slots, picture);
    text.clear();
    if (encoded == pixelCount) {
        text.resize(measure.length);
        RangeEncoder encoder(text.data(), text.size());
        // The counting pass has adapted its probabilities and appended its escapes; reusing those
        // slots would code different digits from the ones counted.
        CandidateSlots fresh;
        encodePicture(encoder, fresh, picture);
    }
    return encoded;
}

PictureStore pictureOf(const unsigned char* rgb)
{
    PictureStore picture;
    for (int32_t i = 0; i < pixelCount; ++i) {
        // Pixel 33, the second of the second row, starts at byte 99; `rgb` must hold 3072 bytes.
        const unsigned char* pixel = rgb + ptrdiff_t(i) * channelCount;
        picture.pixels[i] = colourOf(pixel[0], pixel[1], pixel[2]);
    }
    return picture;
}

void rgbOf(const PictureStore& picture, unsigned char* rgb)
{
    for (int32_t i = 0; i < pixelCount; ++i) {
        for (int32_t c = 0; c < channelCount; ++c) {
            rgb[ptrdiff_t(i) * channelCount + c] =
                static_cast<unsigned char>(channel(picture.pixels[i], c));
        }
    }
}

} // namespace PictureModel

} // namespace picturetext
