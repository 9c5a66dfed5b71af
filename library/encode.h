// What an encode is asked for: the targets and settings of
// picturetext_options, which are in range, and the one dispatch from them
// to the search (exact where the picture allows within the program's own
// length, otherwise the closest within it, when no target is set).
#pragma once

#include "picturetext/picturetext.h"

#include <cstddef>

namespace picturetext {

// The options' fields in their order, as a bad argument's `where` counts them.
enum OptionField : size_t {
    noField,
    maxLengthField,
    minPsnrField,
    exactField,
    effortField,
    threadsField
};
inline constexpr const char* optionFieldNames[] = {"",      "max_length", "min_psnr",
                                                   "exact", "effort",     "threads"};
// A field of the options is told from an argument by this much.
inline constexpr size_t optionsFieldBase = 20;

// The field out of range, or the later of two targets; noField when all are
// as they may be.
OptionField faultyOption(const picturetext_options& options);

// Encodes `rgb` to options that faultyOption passed, as picturetext_encode
// does.
int encodeTo(const unsigned char* rgb, const picturetext_options& options, char* text,
             size_t capacity, picturetext_result& out);

} // namespace picturetext
