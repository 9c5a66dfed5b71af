/*
 * Encodes a list of pictures on several worker threads while the calling thread reports them in
 * the order given. inputsNamed first turns names and folders into inputs, some of them failed
 * already. encodeMany settles the output names before it starts any worker, because the workers
 * read inputs and outputs without a lock. They take indices from an atomic counter and leave each
 * result in its own slot under a mutex, and the calling thread waits for the slots one after
 * another.
 */
#include "batch.h"
#include "batch_outputs.h"
#include "batch_report.h"
#include "encoding.h"
#include "faults.h"
#include "input_file.h"
#include "output_file.h"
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
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace picturetext::cli {

size_t coreCount()
{
    // The affinity mask counts the cores this process is allowed, which can be fewer than the
    // machine has. If it cannot be read, one worker still gets the job done.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return size_t(std::max(CPU_COUNT(&set), 1));
}

namespace {

// A line on a terminal's standard error, rewritten as pictures are done.
class Progress {
public:
    Progress(size_t total, bool quiet)
        : total(total), shown(!quiet && isatty(STDERR_FILENO) != 0),
          start(std::chrono::steady_clock::now())
    {
    }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void show(size_t done) const
    {
        if (!shown) {
            return;
        }
        const double seconds = this->seconds();
        // The guard avoids dividing by zero on a clock that has not moved. With 30 of 120 done
        // after 10 seconds the rate is 3.0, and 90 / 3 gives 30 s left.
        const double rate = seconds > 0 ? double(done) / seconds : 0;
        char line[120];
        // Carriage return and the erase code wipe the line before it is written again; no newline
        // follows, so the next call lands on the same line.
        std::snprintf(line, sizeof line, "\r\033[K%zu/%zu pictures, %.1f a second", done, total,
                      rate);
        std::string text = line;
        // Before the first picture is done the rate is 0 and no time can be estimated.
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
    // The overload with an error code answers false for a path that cannot be looked at, where the
    // other would throw.
    return path != nullptr && std::filesystem::is_directory(path, ignored);
}

namespace {

// The pictures in `folder`, or what kept it from being read.
std::string picturesIn(const char* folder, std::vector<std::string>& pictures)
{
    constexpr std::string_view pictureExtensions[] = {
        ".png", ".jpg", ".jpeg", ".webp", ".gif", ".tif", ".tiff",
        ".svg", ".ppm", ".pgm",  ".pbm",  ".pnm", ".pam",
    };
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        // tolower is undefined for negative values, so the characters pass through unsigned char.
        // The list above is in lower case, and PHOTO.JPG matches it this way.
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
        // Drops what was gathered before the error, so a folder counts either as its pictures or
        // as one fault.
        pictures.clear();
        return "cannot read the folder " + quotedName(folder) + ": " + error.message();
    }
    // Directory order is unspecified; sorting makes the reports and the numbered output names
    // repeatable.
    std::sort(pictures.begin(), pictures.end());
    return {};
}

} // namespace

std::vector<Input> inputsNamed(const std::vector<const char*>& names)
{
    std::vector<Input> inputs;
    for (const char* name : names) {
        // Whatever is not a folder passes as a file, even if it does not exist; encoding it brings
        // out the fault later.
        if (!isFolder(name)) {
            inputs.push_back({name, {}, nullptr});
            continue;
        }
        std::vector<std::string> pictures;
        const std::string fault = picturesIn(name, pictures);
        if (!fault.empty()) {
            inputs.push_back({name, fault, faultName::unreadableFolder});
        }
        for (std::string& picture : pictures) {
            inputs.push_back({std::move(picture), {}, nullptr});
        }
    }
    return inputs;
}

int encodeMany(const Arguments& arguments, std::vector<Input> inputs)
{
    const size_t total = inputs.size();
    std::vector<std::string> outputs;
    // outputs stays empty without a folder, so skipDone, which indexes it below, has to come with
    // outDir.
    if (arguments.outDir != nullptr) {
        outputs = outputNames(arguments.outDir, inputs);
        refuseReplacingInputs(outputs, inputs);
        makeOutputFolder(arguments.outDir);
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
        // Each increment hands out an index once, so no two workers share a picture. A worker ends
        // when it draws an index past the last.
        for (size_t i; (i = next++) < total;) {
            Result result;
            // A failed input still fills its slot; the reporting loop would otherwise wait for it
            // forever.
            if (!inputs[i].fault.empty()) {
                result.fault = inputs[i].fault;
                result.faultName = inputs[i].faultName;
            } else if (arguments.skipDone && upToDate(outputs[i], inputs[i].path)) {
                result.skipped = true;
            } else {
                result = encodeFile(inputs[i].path.c_str(), each, true);
            }
            {
                // Encoding runs outside the lock. Storing under it keeps the waiting thread from
                // checking the slot just before it is filled and then missing the notification.
                const std::lock_guard lock(mutex);
                results[i] = std::move(result);
                ++done;
            }
            finished.notify_one();
        }
    };
    // Declared after everything the workers refer to, so the threads are joined before any of it
    // is destroyed.
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(coreCount(), total); ++w) {
        workers.emplace_back(work);
    }

    const Progress progress(total, arguments.quiet);
    Totals totals;
    for (size_t i = 0; i < total; ++i) {
        std::unique_lock lock(mutex);
        // Picture 2 may finish before picture 0; it then stays in its slot but already counts in
        // done. The timeout redraws the progress line during such waits.
        while (!finished.wait_for(lock, std::chrono::milliseconds(250),
                                  [&] { return results[i].has_value(); })) {
            progress.show(done);
        }
        Result result = std::move(*results[i]);
        // A moved-from optional still holds a value, so the slot is emptied explicitly. Unlocking
        // next lets the workers store results while this one is written out.
        results[i].reset();
        lock.unlock();

        progress.clear();
        reportResult(arguments, inputs[i].path.c_str(),
                     arguments.outDir != nullptr ? outputs[i] : std::string(), result, totals);
        progress.show(done);
    }
    progress.clear();
    sayTotals(arguments, totals, progress.seconds());
    return totals.failed == 0 ? 0 : exitFault;
}

} // namespace picturetext::cli
