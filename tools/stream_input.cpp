#include "stream_input.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace picturetext::cli {

namespace {

constexpr size_t readChunk = size_t(1) << 16;

} // namespace

NameList::NameList(int fd, char separator) : fd(fd), separator(separator) {}

// Reads another chunk after what is unread; false when the list has ended.
bool NameList::fill()
{
    if (ended) {
        return false;
    }
    buffer.erase(0, start);
    start = 0;
    const size_t have = buffer.size();
    buffer.resize(have + readChunk);
    ssize_t count = 0;
    do {
        count = read(fd, buffer.data() + have, readChunk);
    } while (count < 0 && errno == EINTR);
    buffer.resize(have + size_t(count > 0 ? count : 0));
    if (count < 0) {
        readFault = std::string("cannot read the list: ") + std::strerror(errno);
    }
    ended = count <= 0;
    return !ended;
}

bool NameList::next(std::string& name, std::string& fault)
{
    fault.clear();
    for (;;) {
        const size_t end = buffer.find(separator, start);
        // A name longer than a path can be is read to its end and dropped,
        // so that the buffer never holds more than a path and a chunk.
        if (end == std::string::npos && buffer.size() - start > PATH_MAX) {
            ++entries;
            fault = "entry " + std::to_string(entries) + " of the list is longer than " +
                    std::to_string(PATH_MAX) + " bytes";
            for (;;) {
                const size_t skip = buffer.find(separator, start);
                if (skip != std::string::npos) {
                    start = skip + 1;
                    return true;
                }
                start = buffer.size();
                if (!fill()) {
                    return true;
                }
            }
        }
        if (end == std::string::npos && fill()) {
            continue;
        }
        if (end == std::string::npos && start == buffer.size()) {
            // The list has ended; a failed read is said once, as an entry.
            if (readFault.empty()) {
                return false;
            }
            fault = std::move(readFault);
            readFault.clear();
            return true;
        }
        const size_t stop = end == std::string::npos ? buffer.size() : end;
        name.assign(buffer, start, stop - start);
        start = end == std::string::npos ? stop : end + 1;
        if (!name.empty()) {
            ++entries;
            if (name.find('\0') != std::string::npos) {
                fault = "entry " + std::to_string(entries) +
                        " of the list holds a NUL byte, which no path can (-0 reads such lists)";
            }
            return true;
        }
    }
}

} // namespace picturetext::cli
