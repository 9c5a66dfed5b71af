// Encodes one picture given as 3072 bytes of raw RGB on standard input,
// row by row, into the best text within a length, printed with a newline.
// It needs nothing but the codec and the search, so it builds for any
// target; the matrix compares its texts across targets.
//
//     encode_raw MAX_LENGTH [EFFORT [THREADS]] < picture.rgb
//
// THREADS is 1 unless given (0: one per core).
#include "search.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

using namespace picturetext;

// A whole number and nothing else: "12x", "" or one out of range is no
// number, rather than what strtol makes of it.
bool wholeNumber(const char* text, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-' && text[0] != '+' &&
           text[0] != ' ';
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fputs("usage: encode_raw MAX_LENGTH [EFFORT [THREADS]] < picture.rgb\n", stderr);
        return 2;
    }
    long maxLength = 0;
    long effort = Search::defaultEffort;
    long threads = 1;
    if (!wholeNumber(argv[1], maxLength) || (argc >= 3 && !wholeNumber(argv[2], effort)) ||
        (argc == 4 && !wholeNumber(argv[3], threads)) || effort < 1 || effort > Search::maxEffort ||
        threads > Search::maxThreads) {
        std::fputs("encode_raw: bad MAX_LENGTH, EFFORT or THREADS\n", stderr);
        return 2;
    }
    constexpr size_t pictureBytes = size_t(PictureModel::pixelCount) * PictureModel::channelCount;
    // One byte more than a picture, to tell a longer input from a picture.
    unsigned char bytes[pictureBytes + 1];
    if (std::fread(bytes, 1, sizeof bytes, stdin) != pictureBytes) {
        std::fputs("encode_raw: standard input is not 3072 bytes\n", stderr);
        return 1;
    }
    const Search::Encoding encoding =
        Search::encodeWithin(PictureModel::pictureOf(bytes), static_cast<size_t>(maxLength),
                             static_cast<int32_t>(effort), static_cast<int32_t>(threads));
    std::printf("%s\n", encoding.text.c_str());
    return 0;
}
