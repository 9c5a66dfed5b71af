// Lists the picture the program carries: one line "R G B" per pixel.
#include "picture_model.h"
#include "picture_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The program's whole state, constant-initialised: it is in place before any
// dynamic initialisation runs, so the decoder below can use it at once.
constinit picturetext::RangeDecoder decoder(pictureText, pictureTextLength);
constinit picturetext::CandidateSlots candidateSlots;
constinit picturetext::PictureStore pictureStore;

// Decodes the picture during static initialisation, before main runs.
class PictureDecoder {
public:
    PictureDecoder()
    {
        picturetext::PictureModel::decodePicture(decoder, candidateSlots, pictureStore);
    }
};

PictureDecoder pictureDecoder;

// Room for the longest listing, "255 255 255\n" on every line, so that the C
// runtime allocates no buffer of its own and the listing leaves in one write.
constexpr size_t longestLine = sizeof "255 255 255\n" - 1;
char outputBuffer[picturetext::PictureModel::pixelCount * longestLine + 1];

} // namespace

int main(int, char**, char**)
{
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    using picturetext::PictureModel::channel;
    for (const picturetext::Colour colour : pictureStore.pixels) {
        std::printf(picturetext::PictureModel::listingFormat, channel(colour, 0),
                    channel(colour, 1), channel(colour, 2));
    }
    // The listing is only done once it has reached its destination: a full
    // disk or a closed output is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "picture: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
