// What the page needs beside the library's C interface: the program's own
// text, which it shows first.
#include "picture_text.h"

#include <emscripten/emscripten.h>

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* embeddedText()
{
    return pictureText;
}

} // extern "C"
