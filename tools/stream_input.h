// Picture names read from a list as it comes, one at a time, so that a list
// of any length takes the same memory.
#pragma once

#include <cstddef>
#include <string>

namespace picturetext::cli {

class NameList {
public:
    // Reads from `fd`, names ending with `separator` ('\n', or '\0' as
    // find -print0 writes them); the last may end with the list instead.
    NameList(int fd, char separator);

    // The next name into `name`, or its fault into `fault` (a name longer
    // than any path, or a failed read); false once the list ends. Empty
    // names are passed over.
    bool next(std::string& name, std::string& fault);

    // The number of the entry next() gave last, from 1.
    size_t entry() const { return entries; }

private:
    bool fill();

    int fd;
    char separator;
    std::string buffer;
    size_t start = 0; // where the unread part of `buffer` begins
    bool ended = false;
    std::string readFault;
    size_t entries = 0;
};

} // namespace picturetext::cli
