/*
 * Accounts for each finished picture and sums up the run at the end. reportResult places a picture
 * as skipped, failed or neither in the totals it is given, and sayTotals derives the number
 * written from them. Faults from encoding and from writing the text end up in the same fields of
 * the result, so both are counted and printed by the same code.
 */
#include "batch_report.h"
#include "faults.h"
#include "output_file.h"
#include "render.h"
#include "report.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace picturetext::cli {

namespace {

bool before(const timespec& a, const timespec& b)
{
    // Strict, so equal times are not before each other; both checks below build on that.
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

bool upToDate(const std::string& output, const std::string& file)
{
    struct stat text {};
    struct stat picture {};
    // stat follows symlinks, so the age of the target counts. The text has to be strictly newer
    // than the picture.
    return stat(output.c_str(), &text) == 0 && S_ISREG(text.st_mode) &&
           stat(file.c_str(), &picture) == 0 && before(picture.st_mtim, text.st_mtim);
}

bool changedSince(const std::string& output, const timespec& since)
{
    struct stat text {};
    // Negating the strict comparison lets a change at exactly `since` count; a missing output does
    // not.
    return stat(output.c_str(), &text) == 0 && !before(text.st_mtim, since);
}

void reportResult(const Arguments& arguments, const char* file, const std::string& output,
                  Result& result, Totals& totals)
{
    ++totals.pictures;
    if (result.skipped) {
        ++totals.skipped;
        if (arguments.json) {
            failOn(writeStandardOutput(jsonSkippedLine(file)));
        }
        return;
    }
    if (result.fault.empty()) {
        noteOneColour(arguments, file, result);
        if (arguments.stats && !arguments.quiet) {
            std::fprintf(stderr, "%s: %s\n", file, statistics(result).c_str());
        }
        if (!output.empty()) {
            // A write fault is stored in the result instead of returned, so that it reaches the
            // failure branch below.
            result.fault = writeOutputFile(output, arguments.cxx ? cxxLiteralOf(result.text)
                                                                 : result.text + "\n");
            if (!result.fault.empty()) {
                result.faultName = faultName::unwritableOutput;
            }
        }
    }
    // Tested again rather than joined with an else, because writing may just have set the fault.
    if (!result.fault.empty()) {
        ++totals.failed;
        std::fprintf(stderr, "picturetext: %s\n", result.fault.c_str());
    }
    // Comes after the write, so the JSON record of a picture whose text could not be written is a
    // fault record.
    if (arguments.json) {
        failOn(writeStandardOutput(
            result.fault.empty()
                ? jsonLine(file, result, dataUrlOnRequest(result.picture, result.clear, arguments))
                : jsonFaultLine(file, result.fault, result.faultName)));
    }
}

void sayTotals(const Arguments& arguments, const Totals& totals, double seconds)
{
    if (arguments.quiet) {
        return;
    }
    // Cannot wrap below zero, as a picture adds one to the total and at most one to failed or
    // skipped. 10 pictures with 2 failed and 3 skipped leave 5.
    const size_t written = totals.pictures - totals.failed - totals.skipped;
    const std::string skipped =
        arguments.skipDone ? ", " + std::to_string(totals.skipped) + " skipped" : "";
    std::fprintf(stderr, "picturetext: %s: %zu written%s, %zu failed, %.1f s\n",
                 counted(totals.pictures, "picture").c_str(), written, skipped.c_str(),
                 totals.failed, seconds);
}

} // namespace picturetext::cli
