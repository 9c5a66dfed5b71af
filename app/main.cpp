// Lists the picture the program carries: one line "R G B" per pixel.
#include "picture_model.h"
#include "picture_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using picturetext::PictureModel::TextFault;

// A text that `picturetext decode` refuses is no picture, and the program
// does not build with it: the compiler names the fault and `where` in its
// words, beside the instantiation that shows the value of `where`.
template <TextFault fault, size_t where> struct CarriedText {
    static_assert(pictureTextLength > 0, "text is empty");
    static_assert(fault != TextFault::badCharacter,
                  "text: the character at offset `where` is not a digit (0x20 to 0x7F)");
    static_assert(fault != TextFault::tooShort || pictureTextLength == 0,
                  "text: ends after `where` characters, before the last pixel");
    static_assert(fault != TextFault::leftOver,
                  "text: characters left over after the last pixel, from offset `where`");
    static_assert(fault != TextFault::tooManySlots,
                  "text: pixel `where` needs a colour slot beyond the 96 there are");
};

constexpr picturetext::PictureModel::TextCheck carriedTextCheck()
{
    picturetext::PictureStore picture;
    return picturetext::PictureModel::decodeCheckedText(pictureText, pictureTextLength, picture);
}

template struct CarriedText<carriedTextCheck().fault, carriedTextCheck().where>;

// The program's whole state, constant-initialised: it is in place before any
// dynamic initialisation runs, so the decoder below can use it at once.
constinit picturetext::RangeDecoder decoder(pictureText, pictureTextLength);
constinit picturetext::CandidateSlots candidateSlots;
constinit picturetext::PictureStore pictureStore;

// Decodes the picture during static initialisation, before main runs.
class PictureDecoder {
public:
    PictureDecoder()
        : decoded(picturetext::PictureModel::decodePicture(decoder, candidateSlots, pictureStore))
    {
    }
    const int32_t decoded;
};

PictureDecoder pictureDecoder;

// Room for the longest listing, "255 255 255\n" on every line, so that the C
// runtime allocates no buffer of its own and the listing leaves in one write.
constexpr size_t longestLine = sizeof "255 255 255\n" - 1;
char outputBuffer[picturetext::PictureModel::pixelCount * longestLine + 1];

} // namespace

int main(int, char**, char**)
{
    // The build refuses a text that is no picture; should one come through
    // all the same, nothing is listed from half a picture.
    if (pictureDecoder.decoded != picturetext::PictureModel::pixelCount) {
        std::fprintf(stderr, "picture: the text decodes to %d pixels only\n",
                     int(pictureDecoder.decoded));
        return 1;
    }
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
