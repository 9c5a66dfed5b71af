#include "forms.h"

#include <string>

namespace {
constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
} // namespace

std::string readPicture(std::string_view bytes, Picture& picture)
{
    if (bytes.empty()) {
        return "input is empty";
    }
    if (bytes.substr(0, sizeof pngSignature - 1) == pngSignature) {
        return readPng(bytes, picture);
    }
    if (bytes[0] == 'P') {
        return readPpm(bytes, picture);
    }
    if (!isDigit(bytes[0]) && bytes[0] != '-') {
        return "input is not a PNG, a PPM (P3 or P6) or a listing";
    }
    return readListing(bytes, picture);
}
