// How picturetext ends on a fault or on misuse, and how a fault names the
// file it is about.
#pragma once

#include <string>

namespace picturetext::cli {

inline constexpr int exitFault = 1;
inline constexpr int exitUsage = 2;

// `fault`, after the name of the file it is about, if any.
std::string named(const char* file, const std::string& fault);

[[noreturn]] void fail(const std::string& message);

// The readers and writers answer with a fault, empty when all went well. A
// fault in what a named file holds names the file.
void failOn(const std::string& fault, const char* file = nullptr);

// One line saying what is wrong, and where to read more.
[[noreturn]] void misuse(const std::string& message);

} // namespace picturetext::cli
