// How a text arrives from outside: as it stands with a line ending after it,
// or written as C string literals, and the literal form itself.
#pragma once

#include "picture_model.h"
#include "picturetext/picturetext.h"

#include <optional>
#include <string>
#include <string_view>

namespace picturetext {

// The text an input holds: the input less one trailing LF or CRLF when that
// is a text; else, when the input is C string literals with only white
// space around and between them, their contents when those are a text.
// Nothing when neither is; `plain` is then the input read as a plain text,
// whose fault is the input's.
std::optional<std::string> textHeld(std::string_view input, std::string_view& plain);

// The status of a text's fault.
int statusOf(PictureModel::TextFault fault);

// What an input holds by the reading rule, in either form: the plain text
// and the declaration the safe form carries, or the fault and where it is.
struct Reading {
    int status = PICTURETEXT_OK;
    size_t where = 0;
    // The plain text; for a fault, the text `where` points into (the input
    // less its line end, or the plain text a safe text spells).
    std::string text;
    bool clear = false;
};
Reading readText(std::string_view input, int form);

// The text as adjacent C string literals, one line each, printable ASCII.
std::string cxxLiteral(std::string_view text);
inline constexpr size_t cxxCharactersPerLine = 62;
// The longest input a text can arrive as: the literal of the longest text,
// every character escaped in four, with a quote each side and a line break
// on every line.
inline constexpr size_t longestTextInput =
    4 * PictureModel::maxTextLength +
    3 * ((PictureModel::maxTextLength + cxxCharactersPerLine - 1) / cxxCharactersPerLine);

} // namespace picturetext
