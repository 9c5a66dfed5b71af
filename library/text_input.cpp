#include "text_input.h"

#include "range_coder.h"

namespace picturetext {

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isText(std::string_view text)
{
    PictureStore picture;
    return !text.empty() &&
           PictureModel::decodeCheckedText(text.data(), text.size(), picture).fault ==
               PictureModel::TextFault::none;
}

// A file's last line ends in LF, or in CRLF where it was written on Windows;
// neither is any part of the text.
std::string_view withoutLineEnd(std::string_view input)
{
    if (input.ends_with("\r\n")) {
        input.remove_suffix(2);
    } else if (input.ends_with('\n')) {
        input.remove_suffix(1);
    }
    return input;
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

// The contents of one or more C string literals with only white space
// around and between them; nothing when `source` is anything else.
std::optional<std::string> literalContents(std::string_view source)
{
    std::string text;
    bool any = false;
    for (size_t i = 0;;) {
        while (i < source.size() && isSpace(source[i])) {
            ++i;
        }
        if (i == source.size()) {
            return any ? std::optional(text) : std::nullopt;
        }
        if (source[i] != '"' || !readLiteral(source, i, text)) {
            return std::nullopt;
        }
        any = true;
    }
}

} // namespace

// A text as it stands comes first: a literal's quotes are digits too, so a
// literal of one line could be a text itself.
std::optional<std::string> textHeld(std::string_view input, std::string_view& plain)
{
    plain = withoutLineEnd(input);
    if (isText(plain)) {
        return std::string(plain);
    }
    std::optional<std::string> contents = literalContents(input);
    if (contents && isText(*contents)) {
        return contents;
    }
    return std::nullopt;
}

std::string cxxLiteral(std::string_view text)
{
    std::string out;
    for (size_t start = 0; start < text.size(); start += cxxCharactersPerLine) {
        out += '"';
        char previous = 0;
        for (const char c : text.substr(start, cxxCharactersPerLine)) {
            if (c == RangeCoder::lastDigit) {
                // Octal, not hex: a hex escape would swallow a following digit.
                out += "\\177";
            } else {
                // A second ? escaped: C before C23 and C++ before C++17 read
                // ??/, ??= and the like as trigraphs.
                if (c == '"' || c == '\\' || (c == '?' && previous == '?')) {
                    out += '\\';
                }
                out += c;
            }
            previous = c;
        }
        out += "\"\n";
    }
    return out;
}

} // namespace picturetext
