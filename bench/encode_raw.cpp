// Encodes one picture given as 3072 bytes of raw RGB on standard input,
// row by row, into the best text within a length, printed with a newline.
// It needs nothing but the library's C interface, so it builds for any
// target; the matrix compares its texts across targets, and the benchmarks
// count its instructions.
//
//     encode_raw MAX_LENGTH [EFFORT [THREADS [REPEATS]]] < picture.rgb
//
// THREADS is 1 unless given (0: one per core). With REPEATS the picture is
// encoded that many times, and the median wall time of one encode, in
// seconds, goes to standard error: the encode's own time, without the
// process's start (some milliseconds), which no thread can share.
#include "picturetext/picturetext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    picturetext_options options;
    picturetext_default_options(&options);
    options.threads = 1;
    long maxLength = 0;
    long effort = options.effort;
    long threads = options.threads;
    long repeats = 1;
    if (argc < 2 || argc > 5 || !wholeNumber(argv[1], maxLength) || maxLength == 0 ||
        (argc >= 3 && !wholeNumber(argv[2], effort)) ||
        (argc >= 4 && !wholeNumber(argv[3], threads)) ||
        (argc == 5 && (!wholeNumber(argv[4], repeats) || repeats == 0 || repeats > 1000)) ||
        effort > INT_MAX || threads > INT_MAX) {
        std::fputs("usage: encode_raw MAX_LENGTH [EFFORT [THREADS [REPEATS]]] < picture.rgb\n",
                   stderr);
        return 2;
    }
    options.max_length = static_cast<size_t>(maxLength);
    options.effort = static_cast<int>(effort);
    options.threads = static_cast<int>(threads);
    // One byte more than a picture, to tell a longer input from a picture.
    unsigned char rgb[PICTURETEXT_RGB_BYTES + 1];
    if (std::fread(rgb, 1, sizeof rgb, stdin) != sizeof rgb - 1) {
        std::fputs("encode_raw: standard input is not 3072 bytes\n", stderr);
        return 1;
    }
    static char text[PICTURETEXT_MAX_TEXT_LENGTH + 1];
    picturetext_result result;
    std::vector<double> seconds;
    int status = PICTURETEXT_OK;
    for (long run = 0; run < repeats && status == PICTURETEXT_OK; ++run) {
        const auto start = std::chrono::steady_clock::now();
        status = picturetext_encode(rgb, &options, text, sizeof text, &result);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (status != PICTURETEXT_OK) {
        char message[160];
        picturetext_message(status, result.where, nullptr, 0, message, sizeof message);
        std::fprintf(stderr, "encode_raw: %s\n", message);
        return status == PICTURETEXT_BAD_ARGUMENT ? 2 : 1;
    }
    std::printf("%s\n", text);
    if (argc == 5) {
        std::sort(seconds.begin(), seconds.end());
        std::fprintf(stderr, "%.6f\n", seconds[seconds.size() / 2]);
    }
    return 0;
}
