// The codec as the web page calls it: plain numbers and pointers into the
// WebAssembly memory, so that JavaScript needs no knowledge of C++ types.
// A picture crosses as 32 x 32 x 3 bytes, R G B, row-major; a text as its
// characters (each 0x20 ... 0x7F when it is one) and a length.
#include "picture_io.h"
#include "picture_model.h"
#include "picture_text.h"
#include "search.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

PictureStore pictureFromRgb(const uint8_t* rgb)
{
    PictureStore picture;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        picture.pixels[i] = PictureModel::colourOf(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    }
    return picture;
}

void rgbFromPicture(const PictureStore& picture, uint8_t* rgb)
{
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            rgb[3 * i + c] = static_cast<uint8_t>(PictureModel::channel(picture.pixels[i], c));
        }
    }
}

// What every encode hands back besides the text.
struct EncodeOutcome {
    double psnr;     // infinite for an exact picture
    int32_t colours; // distinct colours in the result
};

int32_t deliver(const Search::Encoding& encoding, char* text, int32_t capacity, uint8_t* rgb,
                EncodeOutcome* outcome)
{
    const auto length = static_cast<int32_t>(encoding.text.size());
    if (length == 0 || length > capacity) {
        return -1;
    }
    std::copy(encoding.text.begin(), encoding.text.end(), text);
    rgbFromPicture(encoding.picture, rgb);
    outcome->psnr = Search::psnr(encoding.squaredError);
    outcome->colours = encoding.colours;
    return length;
}

} // namespace

extern "C" {

// The text as picturetext --cxx writes it, a C++ literal with DEL escaped,
// into `out`: its length, or -1 when it needs more than `capacity` bytes.
EMSCRIPTEN_KEEPALIVE int32_t cxxLiteralOf(const char* text, int32_t length, char* out,
                                          int32_t capacity)
{
    const std::string literal = cxxLiteral(std::string_view(text, static_cast<size_t>(length)));
    if (literal.size() > static_cast<size_t>(capacity)) {
        return -1;
    }
    std::copy(literal.begin(), literal.end(), out);
    return static_cast<int32_t>(literal.size());
}

// The program's own text, shown on the first screen.
EMSCRIPTEN_KEEPALIVE const char* embeddedText()
{
    return pictureText;
}
EMSCRIPTEN_KEEPALIVE int32_t embeddedTextLength()
{
    return pictureTextLength;
}

// The room a caller gives `text` so that any encode fits.
EMSCRIPTEN_KEEPALIVE int32_t textCapacity()
{
    return PictureModel::maxTextLength;
}

EMSCRIPTEN_KEEPALIVE int32_t shortestTextLength()
{
    return static_cast<int32_t>(Search::shortestTextLength());
}

// Decodes any text into `rgb`. Returns the TextFault as its number (0: a
// picture) and its offset or pixel in `where`.
EMSCRIPTEN_KEEPALIVE int32_t decodeText(const char* text, int32_t length, uint8_t* rgb,
                                        int32_t* where)
{
    PictureStore picture;
    const PictureModel::TextCheck check =
        PictureModel::decodeCheckedText(text, static_cast<size_t>(length), picture);
    rgbFromPicture(picture, rgb);
    *where = static_cast<int32_t>(check.where);
    return static_cast<int32_t>(check.fault);
}

// The encodes below return the text's length, or -1 when no text meets the
// target; they fill `text`, the decoded picture in `rgb` and `outcome`.

// Codes the picture exactly, as picturetext's --exact does; -1 when it has
// more colours than the slots hold.
EMSCRIPTEN_KEEPALIVE int32_t encodeExact(const uint8_t* input, char* text, int32_t capacity,
                                         uint8_t* rgb, EncodeOutcome* outcome)
{
    const PictureStore picture = pictureFromRgb(input);
    RangeEncoder encoder(text, static_cast<size_t>(capacity));
    CandidateSlots slots;
    if (PictureModel::encodePicture(encoder, slots, picture) != PictureModel::pixelCount ||
        encoder.outOfRoom()) {
        return -1;
    }
    rgbFromPicture(picture, rgb);
    outcome->psnr = Search::psnr(0);
    outcome->colours = Search::colourCount(picture);
    return static_cast<int32_t>(encoder.length);
}

EMSCRIPTEN_KEEPALIVE int32_t encodeWithin(const uint8_t* input, int32_t maxLength, int32_t effort,
                                          char* text, int32_t capacity, uint8_t* rgb,
                                          EncodeOutcome* outcome)
{
    return deliver(
        Search::encodeWithin(pictureFromRgb(input), static_cast<size_t>(maxLength), effort), text,
        capacity, rgb, outcome);
}

EMSCRIPTEN_KEEPALIVE int32_t encodeReaching(const uint8_t* input, double decibels, int32_t effort,
                                            char* text, int32_t capacity, uint8_t* rgb,
                                            EncodeOutcome* outcome)
{
    return deliver(
        Search::encodeReaching(pictureFromRgb(input), Search::squaredErrorFor(decibels), effort),
        text, capacity, rgb, outcome);
}

} // extern "C"
