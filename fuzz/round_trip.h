// What every fuzzed input must satisfy once it has been read as a picture,
// checked through the C interface as another program calls it: a picture
// the format can hold exactly comes back from its exact text, and a text
// chosen within a budget keeps the budget and decodes to a picture of the
// error the encoder reported.
#pragma once

#include "picture_model.h"
#include "picturetext/picturetext.h"
#include "search.h"
#include "test_pictures.h"

#include <cstdlib>
#include <cstring>

namespace picturetext {

// Room for any text; the fuzzers run one input at a time.
inline char fuzzText[PICTURETEXT_MAX_TEXT_LENGTH + 1];

// Encodes `rgb` exactly and decodes the text; false when the picture has
// more colours than a text can hold.
inline bool exactRoundTrip(const unsigned char* rgb)
{
    picturetext_options options;
    picturetext_default_options(&options);
    options.exact = 1;
    picturetext_result result;
    const int status = picturetext_encode(rgb, &options, fuzzText, sizeof fuzzText, &result);
    if (status == PICTURETEXT_TOO_MANY_COLOURS) {
        return false;
    }
    unsigned char decoded[PICTURETEXT_RGB_BYTES];
    if (status != PICTURETEXT_OK ||
        picturetext_decode(fuzzText, result.length, decoded, nullptr) != PICTURETEXT_OK ||
        std::memcmp(decoded, rgb, sizeof decoded) != 0) {
        std::abort();
    }
    return true;
}

inline void checkSearch(const unsigned char* rgb, size_t maxLength)
{
    picturetext_options options;
    picturetext_default_options(&options);
    options.max_length = maxLength;
    // The lowest effort: the first steps of the default's own search, so
    // the fuzzer meets the same paths and gets through more inputs.
    options.effort = 1;
    picturetext_result result;
    const int status = picturetext_encode(rgb, &options, fuzzText, sizeof fuzzText, &result);
    if (status == PICTURETEXT_TOO_SHORT_LENGTH && maxLength < Search::shortestTextLength()) {
        return;
    }
    // The text decodes to a picture of the error the encoder reported.
    unsigned char decoded[PICTURETEXT_RGB_BYTES];
    if (status != PICTURETEXT_OK || result.length > maxLength ||
        picturetext_decode(fuzzText, result.length, decoded, nullptr) != PICTURETEXT_OK ||
        Search::psnr(squaredError(PictureModel::pictureOf(rgb),
                                  PictureModel::pictureOf(decoded))) != result.psnr) {
        std::abort();
    }
}

} // namespace picturetext
