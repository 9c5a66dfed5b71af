// Encodes one picture given as 3072 bytes of raw RGB on standard input,
// row by row, into the best text within a length, printed with a newline.
// It needs nothing but the codec and the search, so it builds for any
// target; the matrix compares its texts across targets.
//
//     encode_raw MAX_LENGTH [EFFORT [THREADS]] < picture.rgb
//
// THREADS is 1 unless given (0: one per core).
#include "search.h"

#include <cstdio>
#include <cstdlib>

using namespace picturetext;

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fputs("usage: encode_raw MAX_LENGTH [EFFORT [THREADS]] < picture.rgb\n", stderr);
        return 2;
    }
    const long maxLength = std::strtol(argv[1], nullptr, 10);
    const long effort = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : Search::defaultEffort;
    const long threads = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    if (maxLength < 0 || effort < 1 || effort > Search::maxEffort || threads < 0 ||
        threads > Search::maxThreads) {
        std::fputs("encode_raw: bad MAX_LENGTH, EFFORT or THREADS\n", stderr);
        return 2;
    }
    constexpr size_t channels = 3;
    constexpr size_t pictureBytes = channels * PictureModel::pixelCount;
    // One byte more than a picture, to tell a longer input from a picture.
    unsigned char bytes[pictureBytes + 1];
    if (std::fread(bytes, 1, sizeof bytes, stdin) != pictureBytes) {
        std::fputs("encode_raw: standard input is not 3072 bytes\n", stderr);
        return 1;
    }
    PictureStore input;
    for (size_t i = 0; i < PictureModel::pixelCount; ++i) {
        const unsigned char* rgb = bytes + channels * i;
        input.pixels[i] = PictureModel::colourOf(rgb[0], rgb[1], rgb[2]);
    }
    const Search::Encoding encoding =
        Search::encodeWithin(input, static_cast<size_t>(maxLength), static_cast<int32_t>(effort),
                             static_cast<int32_t>(threads));
    std::printf("%s\n", encoding.text.c_str());
    return 0;
}
