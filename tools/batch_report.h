// What a run over many pictures says and writes for each one, whether a
// picture is done already, and the line that ends the run.
#pragma once

#include "encoding.h"
#include "options.h"

#include <cstddef>
#include <ctime>
#include <string>

namespace picturetext::cli {

struct Totals {
    size_t pictures = 0;
    size_t failed = 0;
    size_t skipped = 0;
};

// Whether `output` is a file newer than the picture `file`, which
// --skip-done leaves alone. A picture that cannot be looked at is not done.
bool upToDate(const std::string& output, const std::string& file);

// Whether `output` was changed at `since` or later.
bool changedSince(const std::string& output, const timespec& since);

// Says what one picture gave, as the options ask: its notes, statistics,
// text in `output` ("" for none), fault and JSON record; a text that cannot
// be written is the picture's fault. Counts it in `totals`.
void reportResult(const Arguments& arguments, const char* file, const std::string& output,
                  Result& result, Totals& totals);

// The run's last line on standard error, unless --quiet: pictures written,
// skipped (with --skip-done) and failed, and the time taken.
void sayTotals(const Arguments& arguments, const Totals& totals, double seconds);

} // namespace picturetext::cli
