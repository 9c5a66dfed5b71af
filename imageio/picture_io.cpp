#include "forms.h"

#include <algorithm>
#include <string>

namespace picturetext {

namespace {

bool isTextDigit(char c)
{
    return c >= RangeCoder::digitZero && c <= RangeCoder::lastDigit;
}

// A listing's lines start with a number, and there are many of them; no text
// has a line break before its end, and no image format starts with a digit.
bool looksLikeListing(std::string_view bytes)
{
    return (isDigit(bytes.front()) || bytes.front() == '-') && bytes.find('\n') < bytes.size() - 1;
}

// A text with a byte-order mark, carriage returns or NULs was still meant as
// a text, and its fault names the byte.
bool looksLikeText(std::string_view bytes)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(byteOrderMark)) {
        bytes.remove_prefix(byteOrderMark.size());
    }
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.remove_suffix(1);
    }
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return isTextDigit(c) || c == '\r' || c == '\0'; });
}

// A text copied as a C++ literal starts with its first quote.
bool looksLikeLiteral(std::string_view bytes)
{
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != bytes.npos && bytes[first] == '"';
}

} // namespace

// A text-shaped input that is neither a text nor an image gets both faults,
// as either may have been meant; the image's first, as the text's is about
// one character.
std::string readPicture(std::string_view bytes, PictureStore& picture, const FitOptions& options,
                        ImageFacts* facts, SharedLog* shared)
{
    if (bytes.empty()) {
        return "input is empty";
    }
    if (looksLikeListing(bytes)) {
        return readListing(bytes, picture);
    }
    std::string textFault;
    if (looksLikeText(bytes) || looksLikeLiteral(bytes)) {
        textFault = readText(bytes, picture);
        if (textFault.empty()) {
            return {};
        }
    }
    std::string imageFault = readImage(bytes, options, picture, facts, shared);
    if (imageFault.empty() || textFault.empty()) {
        return imageFault;
    }
    return imageFault + "; nor is it a " + textFault;
}

} // namespace picturetext
