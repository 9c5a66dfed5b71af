// The text: the picture's code stream, one character per base-96 digit.
#include "forms.h"

#include <string>

namespace {

std::string textFault(PictureModel::TextCheck check, std::string_view text)
{
    using PictureModel::TextFault;
    switch (check.fault) {
    case TextFault::none:
        return {};
    case TextFault::badCharacter:
        return format("text: character 0x%02X at offset %zu is not a digit (0x20 to 0x7F)",
                      static_cast<unsigned char>(text[check.where]), check.where);
    case TextFault::tooShort:
        return format("text: ends after %zu characters, before the last pixel", check.where);
    case TextFault::leftOver:
        return format("text: %zu characters left over after the last pixel, from offset %zu",
                      text.size() - check.where, check.where);
    case TextFault::tooManySlots:
        return format("text: pixel %zu needs a colour slot beyond the %d there are", check.where,
                      PictureModel::maxSlots);
    }
    return "text: unknown fault";
}

} // namespace

std::string readText(std::string_view text, Picture& picture)
{
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return "text is empty";
    }
    return textFault(PictureModel::decodeCheckedText(text.data(), text.size(), picture), text);
}

std::string encodeText(const Picture& picture, std::string& text)
{
    text.assign(PictureModel::maxTextLength, '\0');
    RangeEncoder encoder(text.data(), text.size());
    CandidateSlots slots;
    const int32_t encoded = PictureModel::encodePicture(encoder, slots, picture);
    if (encoded < PictureModel::pixelCount) {
        text.clear();
        return format("too many colours: pixel %d (row %d, column %d) brings a colour beyond the "
                      "%d that fit besides 0 0 0",
                      encoded, encoded / PictureModel::pictureWidth,
                      encoded % PictureModel::pictureWidth,
                      PictureModel::maxSlots - PictureModel::fixedSlots);
    }
    text.resize(encoder.length);
    return {};
}

std::string cxxLiteral(std::string_view text)
{
    constexpr size_t charactersPerLine = 62;
    std::string out;
    for (size_t start = 0; start < text.size(); start += charactersPerLine) {
        out += '"';
        for (const char c : text.substr(start, charactersPerLine)) {
            if (c == RangeCoder::lastDigit) {
                // Octal, not hex: a hex escape would swallow a following digit.
                out += "\\177";
            } else {
                if (c == '"' || c == '\\') {
                    out += '\\';
                }
                out += c;
            }
        }
        out += "\"\n";
    }
    return out;
}
