// Any bytes as a text: the decoder never reads or writes out of bounds, and
// a picture it decodes comes back from its own exact text; every colour a
// text brings has a slot, so that text always exists.
#include "round_trip.h"

using namespace picturetext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    if (picturetext_decode(reinterpret_cast<const char*>(data), size, rgb, nullptr) ==
            PICTURETEXT_OK &&
        !exactRoundTrip(rgb)) {
        std::abort();
    }
    return 0;
}
