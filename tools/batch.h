// Many pictures encoded at once, each on the next free core.
#pragma once

#include "options.h"

#include <string>
#include <vector>

namespace picturetext::cli {

bool isFolder(const char* path);

// The cores this process may run on.
size_t coreCount();

// One input of a run: a picture file, or what was named but could not be
// read as one, failed before the run starts.
struct Input {
    std::string path;
    std::string fault;
    const char* faultName = nullptr;
};

// The inputs named, a folder standing for its pictures by their names'
// extensions, sorted by name; not its subfolders, nor hidden files. A
// folder that cannot be read is one failed input.
std::vector<Input> inputsNamed(const std::vector<const char*>& names);

// Encodes many pictures, each on the next free core, and writes what each
// gave in the order given; a picture that fails is said and the rest go on.
int encodeMany(const Arguments& arguments, std::vector<Input> inputs);

} // namespace picturetext::cli
