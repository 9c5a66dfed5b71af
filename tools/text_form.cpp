// The text: the picture's code stream, one character per base-96 digit.
#include "forms.h"
#include "picturetext.h"

#include <string>

namespace picturetext {

namespace {

// The library's own words for a status.
std::string messageOf(int status, size_t where, std::string_view text)
{
    char line[160];
    picturetext_message(status, where, text.data(), text.size(), line, sizeof line);
    return line;
}

} // namespace

std::string readText(std::string_view text, Picture& picture)
{
    // Drops one newline at most, so a second is decoded as part of the text. It comes off the end,
    // which leaves offsets into the text unchanged.
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    size_t where = 0;
    const int status = picturetext_decode(text.data(), text.size(), rgb, &where);
    if (status != PICTURETEXT_OK) {
        return messageOf(status, where, text);
    }
    // Reached only after a good decode, so a fault leaves the caller's picture as it was.
    picture = PictureModel::pictureOf(rgb);
    return {};
}

std::string encodeText(const Picture& picture, std::string& text)
{
    const int32_t encoded = PictureModel::encodeExactly(picture, text);
    // A result short of pixelCount means the encoder did not take the whole picture; the same
    // number goes into the message as the place.
    if (encoded < PictureModel::pixelCount) {
        return messageOf(PICTURETEXT_TOO_MANY_COLOURS, size_t(encoded), {});
    }
    return {};
}

std::string cxxLiteral(std::string_view text)
{
    // Counts characters of the text, not of the output, so an escape is never split between lines:
    // 150 characters give pieces of 62, 62 and 26, which a compiler joins as adjacent literals.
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

} // namespace picturetext
