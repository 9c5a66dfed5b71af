// What the page needs beside the library's C interface: the program's own
// text, and the C++ literal picturetext --cxx writes. The worker reads the
// interface's structs at fixed offsets; the asserts keep those in step.
#include "picture_io.h"
#include "picture_text.h"
#include "picturetext/picturetext.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>

static_assert(offsetof(picturetext_options, max_length) == 0 &&
              offsetof(picturetext_options, min_psnr) == 8 &&
              offsetof(picturetext_options, exact) == 16 &&
              offsetof(picturetext_options, effort) == 20 &&
              offsetof(picturetext_options, threads) == 24 && sizeof(picturetext_options) == 32);
static_assert(offsetof(picturetext_result, length) == 0 &&
              offsetof(picturetext_result, psnr) == 8 &&
              offsetof(picturetext_result, colours) == 16 &&
              offsetof(picturetext_result, where) == 20 && sizeof(picturetext_result) == 24);

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* embeddedText()
{
    return pictureText;
}

// The room for any text and its NUL.
EMSCRIPTEN_KEEPALIVE size_t textCapacity()
{
    return PICTURETEXT_MAX_TEXT_LENGTH + 1;
}

// The literal of `length` characters into `out`: its length, or -1 when it
// needs more than `capacity` bytes.
EMSCRIPTEN_KEEPALIVE int cxxLiteralOf(const char* text, size_t length, char* out, size_t capacity)
{
    const std::string literal = picturetext::cxxLiteral(std::string_view(text, length));
    if (literal.size() > capacity) {
        return -1;
    }
    std::copy(literal.begin(), literal.end(), out);
    return static_cast<int>(literal.size());
}

} // extern "C"
