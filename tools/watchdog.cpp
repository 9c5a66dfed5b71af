#include "watchdog.h"
#include "faults.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace picturetext::cli {

namespace {

using Clock = std::chrono::steady_clock;

// One thread watches every deadline, waking for the nearest.
class Watchdog {
public:
    unsigned long long add(double seconds, std::string line)
    {
        // A limit of more than a year is as good as none, and keeps the
        // clock's arithmetic in range.
        constexpr double longest = 365 * 24 * 3600.0;
        const auto due =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::min(seconds, longest)));
        const std::lock_guard lock(mutex);
        if (!watcher.joinable()) {
            watcher = std::jthread([this](const std::stop_token& stop) { watch(stop); });
        }
        const unsigned long long id = next++;
        deadlines.emplace(id, Entry{due, std::move(line)});
        ++changes;
        changed.notify_one();
        return id;
    }

    // A read that ends past its deadline has still missed it, whether or
    // not the watcher woke in time.
    void remove(unsigned long long id)
    {
        const std::lock_guard lock(mutex);
        const auto entry = deadlines.find(id);
        if (Clock::now() >= entry->second.due) {
            missed(entry->second.line);
        }
        deadlines.erase(entry);
        ++changes;
        changed.notify_one();
    }

private:
    // The reading thread may be stuck in a decoder: nothing else may run,
    // nor any destructor, on the way out.
    [[noreturn]] static void missed(const std::string& line)
    {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
        _exit(exitFault);
    }

    struct Entry {
        Clock::time_point due;
        std::string line;
    };

    void watch(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            const auto nearest = std::min_element(
                deadlines.begin(), deadlines.end(),
                [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            if (nearest == deadlines.end()) {
                changed.wait(lock, stop, [&] { return !deadlines.empty(); });
            } else if (Clock::now() >= nearest->second.due) {
                missed(nearest->second.line);
            } else {
                // A copy: the entry may go while the lock is let go.
                const Clock::time_point due = nearest->second.due;
                const unsigned long long seen = changes;
                changed.wait_until(lock, stop, due, [&] { return changes != seen; });
            }
        }
    }

    std::mutex mutex;
    std::condition_variable_any changed;
    std::map<unsigned long long, Entry> deadlines;
    unsigned long long next = 0;
    unsigned long long changes = 0; // wakes the watcher for a nearer deadline
    std::jthread watcher;           // last, so that it stops before the rest goes
};

Watchdog& watchdog()
{
    static Watchdog one;
    return one;
}

} // namespace

Deadline::Deadline(double seconds, std::string line) : id(watchdog().add(seconds, std::move(line)))
{
}

Deadline::~Deadline()
{
    watchdog().remove(id);
}

} // namespace picturetext::cli
