// How picturetext ends on a fault or on misuse, and how a fault names the
// file it is about.
#pragma once

#include <string>

namespace picturetext::cli {

inline constexpr int exitFault = 1;
inline constexpr int exitUsage = 2;

// What --json names a fault that is the command line's own, not the
// library's (whose faults go by picturetext_status_name).
namespace faultName {
inline constexpr char notRegularFile[] = "not_a_regular_file";
inline constexpr char unreadableFile[] = "unreadable_file";
inline constexpr char unreadableFolder[] = "unreadable_folder";
inline constexpr char unreadablePicture[] = "unreadable_picture";
inline constexpr char wouldReplaceInput[] = "would_replace_input";
inline constexpr char unwritableOutput[] = "unwritable_output";
inline constexpr char badListEntry[] = "bad_list_entry";
inline constexpr char outputTaken[] = "output_taken";
} // namespace faultName

// `fault`, after the name of the file it is about, if any.
std::string named(const char* file, const std::string& fault);

[[noreturn]] void fail(const std::string& message);

// The readers and writers answer with a fault, empty when all went well. A
// fault in what a named file holds names the file.
void failOn(const std::string& fault, const char* file = nullptr);

// One line saying what is wrong, and where to read more.
[[noreturn]] void misuse(const std::string& message);

} // namespace picturetext::cli
