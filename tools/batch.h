// Many pictures encoded at once, each on the next free core.
#pragma once

#include "options.h"

#include <string>
#include <vector>

namespace picturetext::cli {

bool isFolder(const char* path);

// The cores this process may run on.
size_t coreCount();

// The pictures in a folder by their names' extensions, sorted by name; not
// its subfolders, nor hidden files.
std::vector<std::string> picturesIn(const char* folder);

// Encodes many pictures, each on the next free core, and writes what each
// gave in the order given; a picture that fails is said and the rest go on.
int encodeMany(const Arguments& arguments, const std::vector<std::string>& files);

} // namespace picturetext::cli
