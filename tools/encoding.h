// One picture file read and encoded, as every encode command does it.
#pragma once

#include "options.h"
#include "picture_io.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace picturetext::cli {

// A picture file of any size may arrive; a text never exceeds the longest
// the model can produce, written as a literal (longestTextInput).
constexpr size_t pictureInputLimit = size_t(256) << 20;

// One picture's encoding, or what went wrong with it.
struct Result {
    std::string fault;               // "" when encoded
    const char* faultName = nullptr; // as --json names the fault
    std::string text;
    PictureStore input;
    PictureStore picture;
    double psnr = 0; // infinite when exact
    int colours = 0;
    ImageFacts facts{autoBackground, false}; // background stays auto for a text or a listing
    bool flattenedToOneColour = false;
    bool clear = false;   // black declared clear (--transparent)
    bool skipped = false; // its text was there already (--skip-done)
};

// Reads all of a picture file, `regularOnly` as readInputFile takes it; a
// named file is opened and read within the time limit, or the process ends
// naming it.
std::string readPictureFile(const char* file, const Arguments& arguments, std::string& bytes,
                            bool regularOnly = false);

// Reads a picture within the time limit, or the process ends naming the file.
std::string readWithin(const std::string& bytes, const char* file, const Arguments& arguments,
                       PictureStore& picture, ImageFacts* facts);

// Reads and encodes one file; safe to run for many files at once. With
// `regularOnly` a named file must be a regular file, and anything else is
// refused without opening it.
Result encodeFile(const char* file, const Arguments& arguments, bool regularOnly = false);

// Encodes result.input, as read, to the arguments' target: the text, its
// picture and figures, or the fault.
void encodeFitted(const Arguments& arguments, Result& result);

} // namespace picturetext::cli
