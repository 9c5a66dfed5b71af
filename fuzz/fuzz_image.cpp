// Any bytes through the whole input path: libvips reads and fits them,
// and the picture that comes out must survive its text.
#include "round_trip.h"

#include <cstdlib>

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
    return fuzzReader([&options](std::string_view bytes,
                                 Picture& picture) { return readImage(bytes, options, picture); },
                      data, size);
}
