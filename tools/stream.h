// Encoding the pictures a list names, as the list comes (--files-from).
#pragma once

#include "options.h"

namespace picturetext::cli {

// Reads names from arguments.filesFrom and encodes each on the next free
// core, writing what each gave in the list's order as soon as it and every
// picture before it are done. Holds a few pictures per core at a time
// however long the list, and waits for the list rather than reading ahead
// of that. Returns the exit status: exitFault when any picture failed.
int encodeStream(const Arguments& arguments);

} // namespace picturetext::cli
