/*
 * Reads one whole input into memory under a byte limit and reports any failure as a line of text,
 * an empty string meaning success. readInputFile settles the name, opens the descriptor, asks
 * fstat what it got, then either refuses at once or loops on read. The two message builders expect
 * a name already quoted, so callers pass them the result of inputName or quotedName.
 * notRegularFile makes a similar judgement from the path alone.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace picturetext {

namespace {

constexpr size_t readChunk = size_t(1) << 16;

std::string tooLarge(const std::string& name, size_t limit)
{
    return name + " is larger than the " + std::to_string(limit) + "-byte limit";
}

std::string notRegular(const std::string& name, mode_t mode)
{
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISDIR(mode)  ? "a folder"
                                        : "not a file";
    return name + " is " + kind + ", not a regular file";
}

} // namespace

std::string quotedName(std::string_view name)
{
    std::string quoted = "'";
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
        // controls; as unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            quoted += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            constexpr char hex[] = "0123456789abcdef";
            // Escape, 0x1B, comes out as \x1b: the high half gives 1, the low half 11, which is b.
            quoted += c == '\n'   ? std::string("\\n")
                      : c == '\t' ? std::string("\\t")
                                  : std::string{'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string inputName(const char* path)
{
    return path == nullptr || std::strcmp(path, "-") == 0 ? "standard input" : quotedName(path);
}

std::string notRegularFile(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0 || S_ISREG(status.st_mode)) {
        return {};
    }
    return notRegular(quotedName(path), status.st_mode);
}

std::string readInputFile(const char* path, size_t limit, std::string& bytes, bool regularOnly)
{
    bytes.clear();
    const bool standardInput = path == nullptr || std::strcmp(path, "-") == 0;
    const std::string name = inputName(path);
    if (standardInput && isatty(STDIN_FILENO) != 0) {
        return "standard input is a terminal; give a FILE or redirect the input";
    }
    const int fd = standardInput
                       ? STDIN_FILENO
                       : open(path, O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        return "cannot open " + name + ": " + std::strerror(errno);
    }
    // A regular file says its size up front; anything else is read until it
    // ends or passes the limit, one byte past it being enough to tell.
    struct stat status {};
    std::string fault;
    bool tooBig = false;
    // If fstat fails, the input counts as not regular and, without regularOnly, is simply read to
    // its end.
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (regularOnly && !standardInput && !regular) {
        fault = notRegular(name, status.st_mode);
    } else if (regular && uintmax_t(status.st_size) > limit) {
        fault = tooLarge(name, limit);
        tooBig = true;
        // pread leaves the descriptor's offset alone. The second resize cuts the buffer to what
        // arrived, and a failure, -1, counts as nothing.
        bytes.resize(inputHeadLength);
        bytes.resize(size_t(std::max<ssize_t>(pread(fd, bytes.data(), bytes.size(), 0), 0)));
    }
    while (fault.empty()) {
        const size_t have = bytes.size();
        if (have > limit) {
            fault = tooLarge(name, limit);
            tooBig = true;
            break;
        }
        // With a limit of 100 the first read has room for 101 bytes. If all 101 arrive, the next
        // pass refuses the input; if 100 do, one more read returns 0 and ends the loop.
        bytes.resize(std::min(have + readChunk, limit + 1));
        const ssize_t count = read(fd, bytes.data() + have, bytes.size() - have);
        // Drops the unused room before the next pass measures the size. After EINTR nothing is
        // kept from that call and the loop reads again.
        bytes.resize(have + size_t(std::max<ssize_t>(count, 0)));
        if (count == 0) {
            break;
        }
        if (count < 0 && errno != EINTR) {
            fault = "cannot read " + name + ": " + std::strerror(errno);
        }
    }
    if (!standardInput) {
        close(fd);
    }
    if (!fault.empty()) {
        // A read that failed midway must not leave part of the input looking like the whole.
        bytes.resize(tooBig ? std::min(bytes.size(), inputHeadLength) : 0);
    }
    return fault;
}

} // namespace picturetext
