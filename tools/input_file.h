// Reading a whole input, bounded, for picturetext.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace picturetext {

// Reads all of `path` (standard input when null or "-") into `bytes`.
// Refuses, before reading it all, an input of more than `limit` bytes, and a
// terminal on standard input, which would only wait for typing. With
// `regularOnly`, a named input must be a regular file: it is opened without
// waiting, so that a FIFO or a device put there meanwhile is refused rather
// than waited on. Returns the fault in one line, or "" on success. An input
// refused for its size leaves its first inputHeadLength bytes in `bytes`,
// enough to tell what it is; any other fault leaves nothing.
inline constexpr size_t inputHeadLength = 16;
[[nodiscard]] std::string readInputFile(const char* path, size_t limit, std::string& bytes,
                                        bool regularOnly = false);

// Why named input `path` is not a regular file ("'p' is a FIFO, not a regular
// file"), found without opening it, as a FIFO or a device could make opening
// wait forever; "" for a regular file, or a symlink to one, and for a name
// that cannot be looked at, which opening it will word.
[[nodiscard]] std::string notRegularFile(const char* path);

// `name` in single quotes as a message shows it, with control characters
// and backslashes escaped, so that no name can split or colour the line.
[[nodiscard]] std::string quotedName(std::string_view name);

// How a message names input `path`: quoted, or "standard input" for null
// or "-".
[[nodiscard]] std::string inputName(const char* path);

} // namespace picturetext
