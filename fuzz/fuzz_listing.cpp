// Any bytes as a listing: a picture read from one comes back from its exact
// text when it has one.
#include "picture_io.h"
#include "round_trip.h"

using namespace picturetext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureStore picture{};
    if (readListing(std::string_view(reinterpret_cast<const char*>(data), size), picture).empty()) {
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        PictureModel::rgbOf(picture, rgb);
        exactRoundTrip(rgb);
    }
    return 0;
}
