// Strings as --json writes them: always valid UTF-8, whatever bytes they
// came from.
#pragma once

#include <string>
#include <string_view>

namespace picturetext::cli {

// Whether `bytes` are valid UTF-8: shortest forms, no surrogates, nothing
// past U+10FFFF.
bool validUtf8(std::string_view bytes);

// `bytes` as a JSON string, quotes, backslashes, controls and DEL escaped.
// Bytes that are not valid UTF-8 (a file name on Linux may be any bytes)
// are written each as the character of its number, \u0080 to \u00ff, and
// then so is every byte from 0x80 up, so that the string's characters are
// the bytes themselves: one below 256 each.
std::string jsonString(std::string_view bytes);

// `"name":` and `bytes` as a JSON string, followed, when the bytes are not
// valid UTF-8, by `,"name_bytes":true`, which says the string's characters
// are to be read back as bytes.
std::string jsonNamedBytes(std::string_view name, std::string_view bytes);

} // namespace picturetext::cli
