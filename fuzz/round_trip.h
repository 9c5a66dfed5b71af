// What every fuzzed input must satisfy once it has been read as a picture:
// if the picture can be encoded, its text decodes back to the same picture,
// and a text the search chose within a budget keeps the budget and decodes
// to the picture the search said it would.
#pragma once

#include "picture_io.h"
#include "search.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace picturetext {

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

inline void checkSearch(const Picture& picture, size_t maxLength)
{
    // The lowest effort: the search's paths are the same at every effort,
    // only wider, and the fuzzer gets through more inputs.
    const Search::Encoding encoding = Search::encodeWithin(picture, maxLength, 1);
    if (encoding.text.empty()) {
        if (maxLength >= Search::shortestTextLength()) {
            std::abort();
        }
        return;
    }
    Picture decoded{};
    if (encoding.text.size() > maxLength || !readText(encoding.text, decoded).empty() ||
        decoded != encoding.picture) {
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

} // namespace picturetext
