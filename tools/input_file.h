// Reading a whole input, bounded, for picturetext.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace picturetext {

// Reads all of `path` (standard input when null or "-") into `bytes`.
// Refuses, before reading it all, an input of more than `limit` bytes, and a
// terminal on standard input, which would only wait for typing. Returns the
// fault in one line, or "" on success.
[[nodiscard]] std::string readInputFile(const char* path, size_t limit, std::string& bytes);

// `name` in single quotes as a message shows it, with control characters
// and backslashes escaped, so that no name can split or colour the line.
[[nodiscard]] std::string quotedName(std::string_view name);

// How a message names input `path`: quoted, or "standard input" for null
// or "-".
[[nodiscard]] std::string inputName(const char* path);

} // namespace picturetext
