// Lists the picture the program carries: one line "R G B" per pixel.
#include "picture_model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Decodes the picture during static initialisation, before main runs.
class PictureDecoder {
public:
    PictureDecoder() { PictureModel::decodePicture(); }
};

PictureDecoder pictureDecoder;

} // namespace

int main(int, char**, char**)
{
    using PictureModel::channel;
    for (const Colour colour : PictureStore::pixels) {
        std::printf(PictureModel::listingFormat, channel(colour, 0), channel(colour, 1),
                    channel(colour, 2));
    }
    // The listing is only done once it has reached its destination: a full
    // disk or a closed output is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "picture: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
