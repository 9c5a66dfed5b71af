/*
 * Looks after the output of one picture at a time: where its text goes, whether that text is
 * current, and what is printed about it. The two time checks share one comparison but treat equal
 * times in opposite ways. reportResult keeps no totals and hands success or failure back as an
 * exit code, leaving the caller to combine them.
 */
#include "batch_output.h"
#include "faults.h"
#include "input_file.h"
#include "output_file.h"
#include "report.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace picturetext::cli {

namespace {

bool before(const timespec& a, const timespec& b)
{
    // Nanoseconds count only when the seconds are equal: 5 s 900 ns is before 6 s 100 ns. Equal
    // times are not before each other.
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

std::string outputFor(const char* outDir, const std::string& file)
{
    // The slash binds first, then += appends without a separator. Only the last extension goes, so
    // in/cat.tar.png becomes cat.tar.txt in the folder.
    return (std::filesystem::path(outDir) / std::filesystem::path(file).stem() += ".txt").string();
}

void makeOutputFolder(const char* outDir)
{
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(outDir, error);
    if (error) {
        fail("cannot make the folder " + quotedName(outDir) + ": " + error.message());
    }
}

bool upToDate(const std::string& output, const std::string& file)
{
    struct stat text {};
    struct stat picture {};
    // A missing text fails the first test. Equal times give false, so a picture changed in the
    // same clock tick is encoded again.
    return stat(output.c_str(), &text) == 0 && S_ISREG(text.st_mode) &&
           stat(file.c_str(), &picture) == 0 && before(picture.st_mtim, text.st_mtim);
}

bool changedSince(const std::string& output, const timespec& since)
{
    struct stat text {};
    return stat(output.c_str(), &text) == 0 && !before(text.st_mtim, since);
}

int reportResult(const Arguments& arguments, const char* file, const std::string& output,
                 const Result& result)
{
    if (!result.fault.empty()) {
        std::fprintf(stderr, "picturetext: %s\n", result.fault.c_str());
        return exitFault;
    }
    if (result.skipped) {
        if (arguments.json) {
            failOn(writeStandardOutput(jsonSkippedLine(file)));
        }
        return 0;
    }
    noteOneColour(arguments, file, result);
    if (arguments.stats && !arguments.quiet) {
        std::fprintf(stderr, "%s: %s\n", file, statistics(result).c_str());
    }
    if (arguments.json) {
        failOn(writeStandardOutput(jsonLine(file, result)));
    }
    // An empty name means no file is wanted. writeOutputFile answers with its fault, empty on
    // success.
    if (!output.empty()) {
        const std::string fault =
            writeOutputFile(output, arguments.cxx ? cxxLiteralOf(result.text) : result.text + "\n");
        if (!fault.empty()) {
            std::fprintf(stderr, "picturetext: %s\n", fault.c_str());
            return exitFault;
        }
    }
    return 0;
}

} // namespace picturetext::cli
