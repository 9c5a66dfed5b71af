/*
 * Decides where each text of a run goes and keeps those texts from landing on the run's own
 * inputs. outputNames comes first and returns one entry per input, in the same order, because
 * refuseReplacingInputs pairs the two lists by index. A refused input is only marked as failed,
 * while a folder that cannot be made ends the process.
 */
#include "batch_outputs.h"
#include "faults.h"
#include "input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

namespace picturetext::cli {

namespace fs = std::filesystem;

std::vector<std::string> outputNames(const char* outDir, const std::vector<Input>& inputs)
{
    // Counted in a pass of its own, so that the first input of a shared stem also keeps its
    // extension.
    std::map<std::string, int> stems;
    for (const Input& input : inputs) {
        if (input.fault.empty()) {
            ++stems[fs::path(input.path).stem().string()];
        }
    }
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const Input& input : inputs) {
        if (!input.fault.empty()) {
            // An empty entry holds the place, keeping names and inputs aligned.
            names.emplace_back();
            continue;
        }
        const fs::path path(input.path);
        const std::string stem = path.stem().string();
        const std::string base = stems[stem] > 1 ? path.filename().string() : stem;
        std::string name = base + ".txt";
        // Unique stems can still collide with full names. Given a.png.gif, a.png and a.svg, the
        // first takes a.png.txt by its stem, so the second, named by its file name, moves on to
        // a.png-2.txt.
        for (int number = 2; !taken.insert(name).second; ++number) {
            name = base + "-" + std::to_string(number) + ".txt";
        }
        names.push_back((fs::path(outDir) / name).string());
    }
    return names;
}

std::string wouldReplace(const std::string& file, const std::string& output,
                         const std::string& input)
{
    return named(file.c_str(), "not encoded: writing to " + quotedName(output) +
                                   " would replace the input " + quotedName(input));
}

bool sameFile(const char* a, const char* b)
{
    struct stat first {};
    // An inode number is unique only within its device, so both have to match.
    struct stat second {};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void refuseReplacingInputs(const std::vector<std::string>& outputs, std::vector<Input>& inputs)
{
    // The output is looked at as it will be written: through any symlinks.
    std::map<std::pair<dev_t, ino_t>, const std::string*> files;
    for (const Input& input : inputs) {
        struct stat status {};
        if (stat(input.path.c_str(), &status) == 0) {
            // emplace keeps the first input when several lead to one file, and that one is named
            // in the message. The pointers stay valid because the vector is not resized, only its
            // fault fields change.
            files.emplace(std::pair(status.st_dev, status.st_ino), &input.path);
        }
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        struct stat status {};
        // The fault is tested first, as a failed input has an empty output name. An output that
        // does not exist yet cannot replace anything.
        if (!inputs[i].fault.empty() || stat(outputs[i].c_str(), &status) != 0) {
            continue;
        }
        const auto same = files.find(std::pair(status.st_dev, status.st_ino));
        if (same != files.end()) {
            inputs[i].fault = wouldReplace(inputs[i].path, outputs[i], *same->second);
            inputs[i].faultName = faultName::wouldReplaceInput;
        }
    }
}

void makeOutputFolder(const char* outDir)
{
    std::error_code error;
    fs::create_directories(outDir, error);
    if (!error) {
        return;
    }
    std::string why = error.message();
    // A symlink that leads nowhere, or a file in the way, is not a folder
    // that exists, whatever EEXIST says.
    struct stat status {};
    // lstat describes the link itself, and its type must be read before stat fills the same struct
    // with the target. A failing stat on a link means the target cannot be reached.
    if (lstat(outDir, &status) == 0 && S_ISLNK(status.st_mode) && stat(outDir, &status) != 0) {
        std::error_code ignored;
        why = "it is a symlink to " + quotedName(fs::read_symlink(outDir, ignored).string()) +
              ", which does not exist";
    } else if (stat(outDir, &status) == 0 && !S_ISDIR(status.st_mode)) {
        why = "it exists and is not a folder";
    }
    fail("cannot make the folder " + quotedName(outDir) + ": " + why);
}

} // namespace picturetext::cli
