#include "text_input.h"

#include "range_coder.h"
#include "safe_form.h"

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

int statusOf(PictureModel::TextFault fault)
{
    using PictureModel::TextFault;
    switch (fault) {
    case TextFault::none:
        return PICTURETEXT_OK;
    case TextFault::badCharacter:
        return PICTURETEXT_BAD_CHARACTER;
    case TextFault::tooShort:
        return PICTURETEXT_TOO_SHORT;
    case TextFault::leftOver:
        return PICTURETEXT_LEFT_OVER;
    case TextFault::tooManySlots:
        return PICTURETEXT_TOO_MANY_SLOTS;
    }
    return PICTURETEXT_BAD_ARGUMENT;
}

namespace {

// A text read as plain: itself, or its fault as a decode reports it.
Reading plainReading(std::string_view text, bool clear)
{
    Reading reading;
    reading.text = text;
    reading.clear = clear;
    if (text.empty()) {
        reading.status = PICTURETEXT_EMPTY_TEXT;
        return reading;
    }
    PictureStore picture;
    const PictureModel::TextCheck check =
        PictureModel::decodeCheckedText(text.data(), text.size(), picture);
    reading.status = statusOf(check.fault);
    reading.where = check.where;
    return reading;
}

// A text read as the safe form; `text` looks safe.
Reading safeReading(std::string_view text)
{
    SafeForm::Read read = SafeForm::plainOf(text);
    switch (read.fault) {
    case SafeForm::Fault::none:
        return plainReading(read.plain, read.clear);
    case SafeForm::Fault::badCheck:
        return {PICTURETEXT_BAD_CHECK, read.where, std::string(text), false};
    case SafeForm::Fault::outOfRange:
        return {PICTURETEXT_TOO_LARGE, read.where, std::string(text), false};
    }
    return {PICTURETEXT_BAD_ARGUMENT, 0, {}, false};
}

// Why a text told to be safe is not: its first character outside the
// alphabet, else its length.
Reading notSafe(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (!SafeForm::inAlphabet(text[i])) {
            return {PICTURETEXT_NOT_SAFE, i, std::string(text), false};
        }
    }
    return {PICTURETEXT_NOT_SAFE, text.size(), std::string(text), false};
}

} // namespace

// The input as it stands before its literal contents, as for plain texts;
// told nothing, a text that looks safe is safe, for the encoder writes no
// plain text that does.
Reading readText(std::string_view input, int form)
{
    std::string_view plain;
    if (form == PICTURETEXT_FORM_PLAIN) {
        const std::optional<std::string> held = textHeld(input, plain);
        return held ? Reading{PICTURETEXT_OK, 0, *held, false} : plainReading(plain, false);
    }
    plain = withoutLineEnd(input);
    if (SafeForm::looksSafe(plain)) {
        return safeReading(plain);
    }
    if (form != PICTURETEXT_FORM_SAFE && isText(plain)) {
        return plainReading(plain, false);
    }
    const std::optional<std::string> contents = literalContents(input);
    if (contents && SafeForm::looksSafe(*contents)) {
        return safeReading(*contents);
    }
    if (form == PICTURETEXT_FORM_SAFE) {
        return notSafe(plain);
    }
    if (contents && isText(*contents)) {
        return plainReading(*contents, false);
    }
    return plainReading(plain, false);
}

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
