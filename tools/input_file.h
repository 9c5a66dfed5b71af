// Reading a whole input, bounded, for picturetext.
#pragma once

#include <cstddef>
#include <string>

namespace picturetext {

// Reads all of `path` (standard input when null or "-") into `bytes`.
// Refuses, before reading it all, an input of more than `limit` bytes, and a
// terminal on standard input, which would only wait for typing. Returns the
// fault in one line, or "" on success.
[[nodiscard]] std::string readInputFile(const char* path, size_t limit, std::string& bytes);

} // namespace picturetext
