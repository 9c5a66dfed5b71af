// What a run over many pictures writes for each one: where its text goes,
// whether that is done already, and what is said of it.
#pragma once

#include "encoding.h"
#include "options.h"

#include <ctime>
#include <string>

namespace picturetext::cli {

// DIR/NAME.txt for a picture .../NAME.EXT.
std::string outputFor(const char* outDir, const std::string& file);

// Makes the folder --out-dir names, or the process ends saying why not.
void makeOutputFolder(const char* outDir);

// Whether `output` is a file newer than the picture `file`, which
// --skip-done leaves alone. A picture that cannot be looked at is not done.
bool upToDate(const std::string& output, const std::string& file);

// Whether `output` was changed at `since` or later.
bool changedSince(const std::string& output, const timespec& since);

// Says what one picture gave, as the options ask: its fault, notes,
// statistics, JSON record and text in `output` ("" for none). Returns 0, or
// exitFault when the picture failed or its text could not be written.
int reportResult(const Arguments& arguments, const char* file, const std::string& output,
                 const Result& result);

} // namespace picturetext::cli
