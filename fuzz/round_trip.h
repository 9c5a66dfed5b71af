// What every fuzzed input must satisfy once it has been read as a picture:
// if the picture can be encoded, its text decodes back to the same picture.
#pragma once

#include "picture_io.h"

#include <cstdint>
#include <cstdlib>
#include <string>

inline void checkRoundTrip(const Picture& picture)
{
    std::string text;
    if (!encodeText(picture, text).empty()) {
        return;
    }
    Picture decoded{};
    if (!readText(text, decoded).empty() || decoded != picture) {
        std::abort();
    }
}

// Reads fuzzed bytes with `reader` and checks the round trip of what it read.
template <typename Reader> int fuzzReader(Reader reader, const uint8_t* data, size_t size)
{
    Picture picture{};
    if (reader(std::string_view(reinterpret_cast<const char*>(data), size), picture).empty()) {
        checkRoundTrip(picture);
    }
    return 0;
}
