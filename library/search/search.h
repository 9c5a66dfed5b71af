// The encoder's search: the best text for any 32 x 32 picture within a
// length, or the shortest that reaches a quality.
//
// The decoder is fixed; all the freedom is the encoder's. It chooses which
// colours to escape and which slot each pixel takes, trading squared error
// in sRGB against the bits the model's own adaptive probabilities charge.
// Every decision is made in integers, so the same input and options give the
// same text on every compiler and target.
#pragma once

#include "picture_model.h"

#include <cstdint>
#include <string>

namespace picturetext {

namespace Search {

struct Encoding {
    PictureStore picture; // what the text decodes to
    std::string text;     // empty when no text meets the target
    int64_t squaredError; // against the input, over all 3 x 1024 channels
    int32_t colours;      // distinct colours in `picture`
    // When encodeReaching finds no text: the closest it came, the least
    // squared error it met and the length of that picture's text (0 when
    // it met no text at all). 0 otherwise.
    int64_t closestSquaredError = 0;
    size_t closestLength = 0;
    // What the search counted for `picture`'s decisions, in 1/1024 bit; 0
    // when no pass of the search made it (the blank or the exact picture).
    int64_t bits = 0;
};

inline constexpr int32_t defaultEffort = 5;
// The length asked for when nothing is: the program's own.
inline constexpr size_t defaultLength = 310;
inline constexpr int32_t maxEffort = 9;
// More threads than this are taken as this many.
inline constexpr int32_t maxThreads = 256;

// The length of the shortest text any picture can have.
size_t shortestTextLength();

// The picture closest to `input` whose text has at most `maxLength`
// characters; an empty text when maxLength < shortestTextLength(). Its
// independent parts run on up to `threads` threads, 0 for one per core; the
// text is the same whatever their number.
Encoding encodeWithin(const PictureStore& input, size_t maxLength, int32_t effort = defaultEffort,
                      int32_t threads = 1);

// The shortest text whose picture has at most `maxSquaredError`; an empty
// text when none is found, and then the closest found in closestSquaredError
// and closestLength. Threads as for encodeWithin.
Encoding encodeReaching(const PictureStore& input, int64_t maxSquaredError,
                        int32_t effort = defaultEffort, int32_t threads = 1);

// The distinct colours in a picture, 0 among them.
int32_t colourCount(const PictureStore& picture);

// PSNR over the three channels together, 10 log10(255^2 / mean squared
// error); infinite for an exact picture. Only for showing and for turning a
// target into a squared error: the search compares squared errors.
double psnr(int64_t squaredError);
// The largest squared error whose PSNR is at least `decibels`.
int64_t squaredErrorFor(double decibels);

} // namespace Search

} // namespace picturetext
