// The program's listing: one line "R G B" per pixel, exactly as it prints it.
#include "forms.h"

#include <string>

namespace picturetext {

namespace {

using PictureModel::colourOf;
using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// A word of the input as it may be shown in a message: short, and with
// anything unprintable replaced.
std::string shown(std::string_view word)
{
    std::string out(word.substr(0, 20));
    for (char& c : out) {
        // Bytes from 0x80 up become '?' whether char is signed or not: they are either below ' '
        // or not below 0x7F.
        c = c >= ' ' && c < 0x7F ? c : '?';
    }
    return out;
}

// One value of a listing line, exactly as the program writes it.
std::string listingValue(std::string_view word, int32_t line, int32_t& value)
{
    // Comes first, as the next check reads word[0]. `value` is set only when every check has
    // passed.
    if (word.empty()) {
        return format("listing line %d: expected three values separated by single spaces", line);
    }
    // Only a minus before a digit counts as negative; "-" or "-x" falls through to "is not a
    // number".
    if (word[0] == '-' && word.size() > 1 && isDigit(word[1])) {
        return format("listing line %d: negative value '%s'", line, shown(word).c_str());
    }
    for (const char c : word) {
        if (!isDigit(c)) {
            return format("listing line %d: '%s' is not a number", line, shown(word).c_str());
        }
    }
    // A lone "0" passes, while "00" and "07" are refused.
    if (word.size() > 1 && word[0] == '0') {
        return format("listing line %d: '%s' has a leading zero", line, shown(word).c_str());
    }
    // The length is tested first, so std::stoi sees at most three digits and cannot throw out of
    // range. "1000" fails by length, "999" by value.
    if (word.size() > 3 || std::stoi(std::string(word)) > maxChannel) {
        return format("listing line %d: value %s is above %d", line, shown(word).c_str(),
                      maxChannel);
    }
    value = std::stoi(std::string(word));
    return {};
}

} // namespace

// Pixels are stored as their lines are read, so after a fault in a later line `picture` holds the
// earlier ones; use it only when "" is returned.
std::string readListing(std::string_view bytes, PictureStore& picture)
{
    int32_t lines = 0;
    for (const char c : bytes) {
        lines += c == '\n';
    }
    // The unended last line is not in `lines`, hence the + 1. Empty input skips this check and is
    // reported as having 0 lines.
    if (!bytes.empty() && bytes.back() != '\n') {
        return format("listing line %d: no newline at the end", lines + 1);
    }
    if (lines != pixelCount) {
        return format("listing has %d lines, expected %d", lines, pixelCount);
    }
    size_t offset = 0;
    for (int32_t i = 0; i < pixelCount; ++i) {
        // Always finds a newline, since the checks above leave exactly pixelCount of them, the
        // last one ending the input.
        const size_t endOfLine = bytes.find('\n', offset);
        std::string_view line = bytes.substr(offset, endOfLine - offset);
        offset = endOfLine + 1;
        std::string_view words[channelCount];
        int32_t count = 0;
        // Splits at every single space, so "1  2 3" counts four words, one of them empty. Words
        // past the third are counted but not stored. "1 2 " counts three, and listingValue refuses
        // the empty last one.
        for (size_t space = 0; space != std::string_view::npos; ++count) {
            space = line.find(' ');
            if (count < channelCount) {
                words[count] = line.substr(0, space);
            }
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
        if (count != channelCount) {
            return format("listing line %d: expected three values separated by single spaces",
                          i + 1);
        }
        int32_t channels[channelCount];
        for (int32_t c = 0; c < channelCount; ++c) {
            std::string fault = listingValue(words[c], i + 1, channels[c]);
            if (!fault.empty()) {
                return fault;
            }
        }
        picture.pixels[i] = colourOf(channels[0], channels[1], channels[2]);
    }
    return {};
}

std::string listing(const PictureStore& picture)
{
    using PictureModel::channel;
    std::string out;
    // The longest line, "255 255 255" with its newline, takes 12 characters and a terminating NUL.
    char line[16];
    for (const Colour colour : picture.pixels) {
        const int length =
            std::snprintf(line, sizeof line, PictureModel::listingFormat, channel(colour, 0),
                          channel(colour, 1), channel(colour, 2));
        out.append(line, size_t(length));
    }
    return out;
}

} // namespace picturetext
