#include "stream.h"
#include "batch.h"
#include "batch_outputs.h"
#include "batch_report.h"
#include "encoding.h"
#include "faults.h"
#include "input_file.h"
#include "stream_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace picturetext::cli {

namespace {

// Pictures held per worker: enough that a slow picture at the head of the
// list keeps no worker idle for long, few enough that memory stays small.
constexpr size_t heldPerWorker = 4;

struct Entry {
    std::string file;
    std::string output;
    std::optional<Result> result;
};

// The pictures between the list and what has been written: the list's
// reader adds at the back, workers take them in turn, and the writer takes
// finished ones off the front. Its size is the bound on memory.
class Window {
public:
    explicit Window(size_t capacity) : capacity(capacity) {}

    // Waits for room, then adds an entry.
    void add(Entry entry)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entries.size() < capacity; });
        entries.push_back(std::move(entry));
        changed.notify_all();
    }
    void end()
    {
        const std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }
    // The next entry to encode: its place and a copy of its names, or
    // nothing once the list has ended and every entry is taken. An entry
    // the list itself faulted comes with its result and is not taken.
    std::optional<std::pair<size_t, Entry>> take()
    {
        std::unique_lock lock(mutex);
        const auto waiting = [&] {
            taken = std::max(taken, front);
            while (taken < front + entries.size() && entries[taken - front].result.has_value()) {
                ++taken;
            }
            return taken < front + entries.size();
        };
        changed.wait(lock, [&] { return waiting() || ended; });
        if (!waiting()) {
            return std::nullopt;
        }
        const Entry& entry = entries[taken - front];
        return std::pair(taken++, Entry{entry.file, entry.output, std::nullopt});
    }
    void finish(size_t place, Result result)
    {
        const std::lock_guard lock(mutex);
        entries[place - front].result = std::move(result);
        changed.notify_all();
    }
    // The first entry once it is done, or nothing once all are written.
    std::optional<Entry> next()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
            return (!entries.empty() && entries.front().result.has_value()) ||
                   (ended && entries.empty());
        });
        if (entries.empty()) {
            return std::nullopt;
        }
        Entry entry = std::move(entries.front());
        entries.pop_front();
        ++front;
        changed.notify_all();
        return entry;
    }

private:
    const size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> entries;
    size_t front = 0; // the place in the list of entries.front()
    size_t taken = 0; // the place of the next entry to encode
    bool ended = false;
};

int openList(const char* name)
{
    if (std::strcmp(name, "-") == 0) {
        if (isatty(STDIN_FILENO) != 0) {
            misuse("--files-from - reads names from standard input, which is a terminal; "
                   "pipe the list in or give a file");
        }
        return STDIN_FILENO;
    }
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open the list " + quotedName(name) + ": " + std::strerror(errno));
    }
    return fd;
}

} // namespace

int encodeStream(const Arguments& arguments)
{
    // The texts this run writes are the ones changed since it began, which
    // the filesystem dates by the coarse clock.
    timespec start{};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    const auto began = std::chrono::steady_clock::now();

    if (arguments.outDir != nullptr) {
        makeOutputFolder(arguments.outDir);
    }
    const size_t workers = coreCount();
    Window window(workers * heldPerWorker);
    NameList list(openList(arguments.filesFrom), arguments.listSeparator);
    std::jthread reader([&] {
        std::string name;
        std::string fault;
        while (list.next(name, fault)) {
            Entry entry{fault.empty() ? name : std::string(), {}, std::nullopt};
            if (!fault.empty()) {
                entry.result.emplace().fault = fault;
                entry.result->faultName = faultName::badListEntry;
            } else if (arguments.outDir != nullptr) {
                // Named as a picture alone in a run would be: the others
                // are not known yet.
                entry.output = outputNames(arguments.outDir, {Input{name, {}, nullptr}})[0];
            }
            window.add(std::move(entry));
        }
        window.end();
    });

    Arguments each = arguments;
    if (!arguments.threadsGiven) {
        each.threads = 1;
    }
    std::vector<std::jthread> encoders;
    for (size_t w = 0; w < workers; ++w) {
        encoders.emplace_back([&] {
            while (const auto work = window.take()) {
                const auto& [place, entry] = *work;
                Result result;
                if (!entry.output.empty() && sameFile(entry.file.c_str(), entry.output.c_str())) {
                    result.fault = wouldReplace(entry.file, entry.output, entry.file);
                    result.faultName = faultName::wouldReplaceInput;
                } else if (arguments.skipDone && upToDate(entry.output, entry.file)) {
                    result.skipped = true;
                } else {
                    result = encodeFile(entry.file.c_str(), each, true);
                }
                window.finish(place, std::move(result));
            }
        });
    }

    Totals totals;
    while (std::optional<Entry> entry = window.next()) {
        Result& result = *entry->result;
        // Names are not known ahead, so two pictures that would write one
        // text are told apart by the text's date: the second finds it
        // written by this run.
        if (result.fault.empty() && !entry->output.empty() && changedSince(entry->output, start)) {
            result.skipped = false;
            result.fault = named(entry->file.c_str(), "an earlier picture in the list wrote " +
                                                          quotedName(entry->output) +
                                                          " in this run; not replacing it");
            result.faultName = faultName::outputTaken;
        }
        reportResult(arguments, entry->file.c_str(), entry->output, result, totals);
    }
    sayTotals(arguments, totals,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    return totals.failed == 0 ? 0 : exitFault;
}

} // namespace picturetext::cli
