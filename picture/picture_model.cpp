#include "picture_model.h"

namespace picturetext {

namespace PictureModel {

namespace {

int32_t decodeSlot(RangeDecoder& decoder, CandidateSlots& slots, int32_t k)
{
    const int32_t accepted = decodeBit(decoder, slots.slotProbability[k]);
    slots.slotProbability[k] = adapted(slots.slotProbability[k], accepted);
    return accepted;
}

int32_t encodeSlot(RangeEncoder& encoder, CandidateSlots& slots, int32_t k, int32_t accepted)
{
    encodeBit(encoder, accepted, slots.slotProbability[k]);
    slots.slotProbability[k] = adapted(slots.slotProbability[k], accepted);
    return accepted;
}

} // namespace

void enterPixel(CandidateSlots& slots, const PictureStore& picture, int32_t i)
{
    slots.slots[0] = i > 0 ? picture.pixels[i - 1] : 0;
    slots.slots[1] = i >= pictureWidth ? picture.pixels[i - pictureWidth] : 0;
}

int32_t decodePicture(RangeDecoder& given, CandidateSlots& slots, PictureStore& picture)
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

int32_t encodePicture(RangeEncoder& encoder, CandidateSlots& slots, const PictureStore& picture)
{
    for (int32_t i = 0; i < pixelCount; ++i) {
        enterPixel(slots, picture, i);
        const Colour colour = picture.pixels[i];
        int32_t k = 0;
        while (k < slots.slotCount &&
               encodeSlot(encoder, slots, k, slots.slots[k] == colour) == 0) {
            ++k;
        }
        if (k == slots.slotCount) {
            if (slots.slotCount == maxSlots) {
                return i;
            }
            for (int32_t b = colourBits - 1; b >= 0; --b) {
                encodeBit(encoder, (colour >> b) & 1, RangeCoder::evenProbability);
            }
            slots.slots[slots.slotCount++] = colour;
        }
    }
    finish(encoder);
    return pixelCount;
}

int32_t encodeExactly(const PictureStore& picture, std::string& text)
{
    // The first pass only measures: an encoder without room still counts.
    RangeEncoder measure(nullptr, 0);
    CandidateSlots slots;
    const int32_t encoded = encodePicture(measure, slots, picture);
    text.clear();
    if (encoded == pixelCount) {
        text.resize(measure.length);
        RangeEncoder encoder(text.data(), text.size());
        CandidateSlots fresh;
        encodePicture(encoder, fresh, picture);
    }
    return encoded;
}

PictureStore pictureOf(const unsigned char* rgb)
{
    PictureStore picture;
    for (int32_t i = 0; i < pixelCount; ++i) {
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

TextCheck decodeCheckedText(const char* text, size_t length, PictureStore& picture)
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
