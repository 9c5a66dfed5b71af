/*
 * Ends the process on a fault or on misuse, with the message on standard error and exit status 1
 * or 2.
 */
#include "faults.h"
#include "input_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace picturetext::cli {

std::string named(const char* file, const std::string& fault)
{
    // An empty fault stays empty even for a named file, so a success passed through here still
    // reads as one.
    const bool isNamed = file != nullptr && std::strcmp(file, "-") != 0 && !fault.empty();
    return isNamed ? quotedName(file) + ": " + fault : fault;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "picturetext: %s\n", message.c_str());
    std::exit(exitFault);
}

void failOn(const std::string& fault, const char* file)
{
    if (!fault.empty()) {
        fail(named(file, fault));
    }
}

[[noreturn]] void misuse(const std::string& message)
{
    std::fprintf(stderr, "picturetext: %s\ntry 'picturetext --help'\n", message.c_str());
    std::exit(exitUsage);
}

} // namespace picturetext::cli
