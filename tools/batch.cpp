#include "batch.h"
#include "encoding.h"
#include "faults.h"
#include "input_file.h"
#include "output_file.h"
#include "render.h"
#include "report.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace picturetext::cli {

namespace {

// The cores this process may run on.
size_t coreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return size_t(std::max(CPU_COUNT(&set), 1));
}

// A line on a terminal's standard error, rewritten as pictures are done.
class Progress {
public:
    Progress(size_t total, bool quiet)
        : total(total), shown(!quiet && isatty(STDERR_FILENO) != 0),
          start(std::chrono::steady_clock::now())
    {
    }
    void show(size_t done) const
    {
        if (!shown) {
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = seconds > 0 ? double(done) / seconds : 0;
        char line[120];
        std::snprintf(line, sizeof line, "\r\033[K%zu/%zu pictures, %.1f a second", done, total,
                      rate);
        std::string text = line;
        if (rate > 0 && done < total) {
            text += ", " + std::to_string(std::lround(double(total - done) / rate)) + " s left";
        }
        std::fputs(text.c_str(), stderr);
    }
    // Makes room for another line on standard error.
    void clear() const
    {
        if (shown) {
            std::fputs("\r\033[K", stderr);
        }
    }

private:
    size_t total;
    bool shown;
    std::chrono::steady_clock::time_point start;
};

} // namespace

bool isFolder(const char* path)
{
    std::error_code ignored;
    return path != nullptr && std::filesystem::is_directory(path, ignored);
}

std::vector<std::string> picturesIn(const char* folder)
{
    constexpr std::string_view pictureExtensions[] = {
        ".png", ".jpg", ".jpeg", ".webp", ".gif", ".tif", ".tiff",
        ".svg", ".ppm", ".pgm",  ".pbm",  ".pnm", ".pam",
    };
    std::vector<std::string> pictures;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const bool picture = std::find(std::begin(pictureExtensions), std::end(pictureExtensions),
                                       extension) != std::end(pictureExtensions);
        if (picture && !entry.path().filename().string().starts_with('.') &&
            !entry.is_directory(error)) {
            pictures.push_back(entry.path().string());
        }
    }
    if (error) {
        fail("cannot read the folder " + quotedName(folder) + ": " + error.message());
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

int encodeMany(const Arguments& arguments, const std::vector<std::string>& files)
{
    const size_t total = files.size();
    std::vector<std::string> outputs;
    if (arguments.outDir != nullptr) {
        std::map<std::string, const std::string*> writers;
        for (const std::string& file : files) {
            const std::filesystem::path path = std::filesystem::path(arguments.outDir) /
                                               std::filesystem::path(file).stem() += ".txt";
            const auto [at, added] = writers.emplace(path.string(), &file);
            if (!added) {
                misuse(quotedName(*at->second) + " and " + quotedName(file) + " would both write " +
                       quotedName(path.string()));
            }
            outputs.push_back(path.string());
        }
        std::error_code error;
        std::filesystem::create_directories(arguments.outDir, error);
        if (error) {
            fail("cannot make the folder " + quotedName(arguments.outDir) + ": " + error.message());
        }
    }

    // The pictures keep every core busy; one search on several threads as
    // well would only add the cost of starting and joining them.
    Arguments each = arguments;
    if (!arguments.threadsGiven) {
        each.threads = 1;
    }
    std::vector<std::optional<Result>> results(total);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next = 0;
    std::atomic<size_t> done = 0;
    auto work = [&] {
        for (size_t i; (i = next++) < total;) {
            Result result = encodeFile(files[i].c_str(), each);
            {
                const std::lock_guard lock(mutex);
                results[i] = std::move(result);
                ++done;
            }
            finished.notify_one();
        }
    };
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(coreCount(), total); ++w) {
        workers.emplace_back(work);
    }

    const Progress progress(total, arguments.quiet);
    int status = 0;
    for (size_t i = 0; i < total; ++i) {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(250),
                                  [&] { return results[i].has_value(); })) {
            progress.show(done);
        }
        const Result result = std::move(*results[i]);
        results[i].reset();
        lock.unlock();

        const char* file = files[i].c_str();
        progress.clear();
        if (!result.fault.empty()) {
            std::fprintf(stderr, "picturetext: %s\n", result.fault.c_str());
            status = exitFault;
        } else {
            noteOneColour(arguments, file, result);
            if (arguments.stats && !arguments.quiet) {
                std::fprintf(stderr, "%s: %s\n", file, statistics(result).c_str());
            }
            if (arguments.json) {
                failOn(writeStandardOutput(
                    jsonLine(file, result, dataUrlOnRequest(result.picture, arguments))));
            }
            if (arguments.outDir != nullptr) {
                const std::string fault = writeOutputFile(
                    outputs[i], arguments.cxx ? cxxLiteralOf(result.text) : result.text + "\n");
                if (!fault.empty()) {
                    std::fprintf(stderr, "picturetext: %s\n", fault.c_str());
                    status = exitFault;
                }
            }
        }
        progress.show(done);
    }
    progress.clear();
    return status;
}

} // namespace picturetext::cli
