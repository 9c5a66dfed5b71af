// Any bytes through the whole input path: libvips reads and fits them,
// the picture that comes out must survive its exact text, and the search
// must keep a budget picked from the input.
#include "picture_io.h"
#include "round_trip.h"

#include <cstdlib>

using namespace picturetext;

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    if (!startImages((*argv)[0]).empty()) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The length picks the fit, leaving every byte to the formats.
    constexpr Fit fits[] = {Fit::contain, Fit::cover, Fit::stretch};
    const FitOptions options{fits[size % 3], Colour(size * 0x9E3779 & 0xFFFFFF)};
    PictureStore picture{};
    if (readImage(std::string_view(reinterpret_cast<const char*>(data), size), options, picture)
            .empty()) {
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        PictureModel::rgbOf(picture, rgb);
        exactRoundTrip(rgb);
        // A budget of 1 to 400 (0 would ask for no limit at all).
        checkSearch(rgb, 1 + size % 400);
    }
    return 0;
}
