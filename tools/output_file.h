// Writing a whole output to a named file without ever leaving it partial.
//
// Where the named file is missing or a regular file, the bytes go to a
// temporary file beside it, which is synced and renamed over it: readers see
// the old file or the new one, never half of it. The new file keeps the old
// one's mode and owner; a file that would change owner (another's, in a
// folder anyone may write) is written in place instead, and one the writer
// may not write is refused, as with `>`. A symlink is followed to the file
// it finally names, and the temporary file goes beside that. Anything else
// (a device such as /dev/null, a FIFO) is opened and written in place, as it
// cannot be replaced by a file; a name for one of the process's descriptors
// (/dev/stdout, /dev/fd/N) is written to that descriptor as it is.
//
// A hard-linked regular file is replaced like any other: the name gets the
// new bytes and the other links keep the old ones. Writing in place would
// keep the links but could leave every one of them partial; the atomic
// replacement is the choice most editors make on a safe save.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT while the temporary file exists remove
// it before the process dies of the signal. SIGXFSZ is ignored, so that a
// write past the file size limit is reported as a fault.
#pragma once

#include <string>
#include <string_view>

namespace picturetext {

// Writes `bytes` to `path` ("-" is standard output). Returns what failed, in
// one line, or "" on success.
[[nodiscard]] std::string writeOutputFile(const std::string& path, std::string_view bytes);

// Writes `bytes` to standard output, with the same answer.
[[nodiscard]] std::string writeStandardOutput(std::string_view bytes);

} // namespace picturetext
