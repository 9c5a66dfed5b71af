// The text: the picture's code stream, one character per base-96 digit.
#include "forms.h"
#include "picturetext/picturetext.h"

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

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// One C string literal's contents from `source[i]`, its opening quote,
// appended to `text`; `i` ends past the closing quote. False when it is not
// one: a literal as cxxLiteral writes it, or as a person might, with the
// octal and the simple escapes that can stand for a text's characters.
bool readLiteral(std::string_view source, size_t& i, std::string& text)
{
    constexpr size_t maxOctalDigits = 3;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
        char c = source[i];
        if (c == '\n') {
            return false;
        }
        if (c == '\\') {
            if (++i == source.size()) {
                return false;
            }
            c = source[i];
            if (isOctal(c)) {
                int value = 0;
                for (size_t digits = 0;
                     digits < maxOctalDigits && i < source.size() && isOctal(source[i]);
                     ++digits, ++i) {
                    value = value * 8 + (source[i] - '0');
                }
                --i;
                if (value > 0xFF) {
                    return false;
                }
                c = static_cast<char>(value);
            } else if (c != '"' && c != '\\' && c != '\'' && c != '?') {
                return false;
            }
        }
        text += c;
    }
    if (i == source.size()) {
        return false;
    }
    ++i;
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The picture of `text`, or the library's words for what is wrong with it.
std::string decode(std::string_view text, PictureStore& picture)
{
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    size_t where = 0;
    const int status = picturetext_decode(text.data(), text.size(), rgb, &where);
    if (status != PICTURETEXT_OK) {
        return messageOf(status, where, text);
    }
    picture = PictureModel::pictureOf(rgb);
    return {};
}

} // namespace

bool cxxLiteralContents(std::string_view source, std::string& text)
{
    text.clear();
    bool any = false;
    for (size_t i = 0;;) {
        while (i < source.size() && isSpace(source[i])) {
            ++i;
        }
        if (i == source.size()) {
            return any;
        }
        if (source[i] != '"' || !readLiteral(source, i, text)) {
            return false;
        }
        any = true;
    }
}

// A text copied as the C++ literal that --cxx writes stays readable: what is
// a text as it stands is that text, and anything else that is string
// literals is their contents.
std::string readText(std::string_view input, PictureStore& picture)
{
    std::string_view text = input;
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::string fault = decode(text, picture);
    std::string contents;
    if (!fault.empty() && cxxLiteralContents(input, contents)) {
        return decode(contents, picture);
    }
    return fault;
}

std::string encodeText(const PictureStore& picture, std::string& text)
{
    const int32_t encoded = PictureModel::encodeExactly(picture, text);
    if (encoded < PictureModel::pixelCount) {
        return messageOf(PICTURETEXT_TOO_MANY_COLOURS, size_t(encoded), {});
    }
    return {};
}

std::string cxxLiteral(std::string_view text)
{
    std::string out;
    for (size_t start = 0; start < text.size(); start += cxxCharactersPerLine) {
        out += '"';
        for (const char c : text.substr(start, cxxCharactersPerLine)) {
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
