// The command line's reading of a picture file, for the package: the same
// readers (imageio/, through libvips), so that a path gives the text
// `picturetext encode` gives for the same file, upright and in sRGB.
#include "picture_io.h"
#include "picturetext/picturetext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace picturetext;

extern "C" {

// Reads `length` bytes of a picture file (any form the command line reads:
// an image, a listing or a text) and fits it to 32 x 32 into `rgb`, `fit`
// and `background` as picturetext_fit takes them, and, when `used` is not
// null, what padding and transparency became as 0xRRGGBB (as picturetext_fit
// gives it; black for a listing or a text). Returns PICTURETEXT_OK,
// PICTURETEXT_BAD_ARGUMENT with the reader's one-line fault in `fault` (cut
// to `room` bytes, NUL included), or PICTURETEXT_NO_MEMORY when the reading
// found too little memory.
PICTURETEXT_API int picturetext_read_picture(const char* bytes, size_t length, int fit,
                                             long background,
                                             unsigned char rgb[PICTURETEXT_RGB_BYTES], long* used,
                                             char* fault, size_t room)
{
    // libvips keeps one log of faults for the process, and a read is judged
    // by it: one read at a time, each alone, as the command line reads
    // a picture it cannot judge otherwise.
    static std::mutex alone;
    const std::lock_guard lock(alone);
    std::string said;
    PictureStore picture;
    ImageFacts facts;
    try {
        said = startImages("picturetext");
        if (said.empty()) {
            FitOptions options;
            options.fit = static_cast<Fit>(fit);
            options.background = backgroundOfHex(background);
            said = readPicture(std::string_view(bytes, length), picture, options, &facts);
        }
    } catch (const std::bad_alloc&) {
        return PICTURETEXT_NO_MEMORY;
    } catch (const std::length_error&) {
        return PICTURETEXT_NO_MEMORY;
    }
    if (!said.empty()) {
        if (room > 0) {
            const size_t kept = std::min(said.size(), room - 1);
            std::memcpy(fault, said.data(), kept);
            fault[kept] = '\0';
        }
        return PICTURETEXT_BAD_ARGUMENT;
    }
    PictureModel::rgbOf(picture, rgb);
    if (used != nullptr) {
        *used = static_cast<long>(facts.background);
    }
    return PICTURETEXT_OK;
}
}
