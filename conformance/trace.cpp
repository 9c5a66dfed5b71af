// Prints how the decoder reads a text, decision by decision, for a port's
// author to compare with their own: the digits primed, then for each
// decision the pixel, the slot (or the escape bit), the probability, range
// and code before it, the split, the bit and the digits it read; then the
// first pixels. The text comes on standard input as it stands (one LF after
// it is dropped). Usage: trace [DECISIONS] < TEXT   (default 40 decisions)
#include "picture_model.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

using namespace picturetext;

namespace {

constexpr int pixelsShown = 8;

void printDigitsRead(const char* from, const char* to)
{
    if (from != to) {
        std::printf("  read");
    }
    for (const char* c = from; c != to; ++c) {
        std::printf(" %d", *c - RangeCoder::digitZero);
    }
}

// One decision (`kind` slot or escape bit `index` of `pixel`), printed while
// `shown` lasts.
int traced(RangeDecoder& decoder, Probability p, int32_t pixel, const char* kind, int32_t index,
           long& shown)
{
    const int32_t range = decoder.range;
    const int32_t code = decoder.code;
    const char* before = decoder.cursor;
    const int32_t bit = decodeBit(decoder, p);
    if (shown > 0) {
        --shown;
        std::printf("pixel %4d %-4s %2d  p %5d  range %8d  code %8d  split %8d  -> %d", pixel, kind,
                    index, p, range, code, RangeCoder::split(range, p), bit);
        printDigitsRead(before, decoder.cursor);
        std::printf("\n");
    }
    return bit;
}

} // namespace

int main(int argc, char** argv)
{
    long shown = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 40;
    std::string text(std::istreambuf_iterator<char>(std::cin), {});
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    RangeDecoder decoder(text.data(), text.size());
    prime(decoder);
    std::printf("primed");
    printDigitsRead(text.data(), decoder.cursor);
    std::printf("  code %d  range %d\n", decoder.code, decoder.range);
    CandidateSlots slots;
    PictureStore picture;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        PictureModel::enterPixel(slots, picture, i);
        int32_t k = 0;
        for (; k < slots.slotCount; ++k) {
            const Probability p = slots.slotProbability[k];
            const int32_t accepted = traced(decoder, p, i, "slot", k, shown);
            slots.slotProbability[k] = PictureModel::adapted(p, accepted);
            if (accepted != 0) {
                break;
            }
        }
        if (k == slots.slotCount) {
            if (k == PictureModel::maxSlots) {
                std::printf("pixel %d needs a 97th slot\n", i);
                return 1;
            }
            Colour colour = 0;
            for (int32_t b = 0; b < PictureModel::colourBits; ++b) {
                colour =
                    2 * colour + traced(decoder, RangeCoder::evenProbability, i, "bit", b, shown);
            }
            slots.slots[slots.slotCount++] = colour;
        }
        picture.pixels[i] = slots.slots[k];
    }
    for (int32_t i = 0; i < pixelsShown; ++i) {
        const Colour c = picture.pixels[i];
        std::printf("pixel %d: %d %d %d\n", i, PictureModel::channel(c, 0),
                    PictureModel::channel(c, 1), PictureModel::channel(c, 2));
    }
    std::printf("%zu of %zu characters read, %d digits missing, code %d at the end\n",
                size_t(decoder.cursor - text.data()), text.size(), decoder.missingDigits,
                decoder.code);
    return 0;
}
