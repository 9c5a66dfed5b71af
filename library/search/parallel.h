// Work spread over threads, for the parts of a search that do not depend on
// one another.
#pragma once

#include "search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace picturetext {

namespace Search {

// The threads asked for, 0 being one per core.
inline int32_t threadCount(int32_t threads)
{
    return threads != 0 ? threads
                        : static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}

// No part of a search runs more pieces side by side than a short text's six
// reseeds: more threads would only wait.
inline constexpr int32_t mostPieces = 6;

// The threads of one search, started once. A thread started anew may wait
// milliseconds before the system gives it a core (0.1 to 3.6 ms seen here
// on two idle cores, where a part of a search at 310 characters takes 2 to
// 5 ms), while one that waits for work wakes in some 50 microseconds: so
// the helpers start with the search, while it makes its first palette, and
// take each part that can run beside another.
class Workers {
public:
    // Up to `threads` threads (0: one per core), this one among them.
    explicit Workers(int32_t threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int32_t threads() const { return static_cast<int32_t>(helpers.size()) + 1; }

    // Runs work(0) ... work(count - 1), each thread taking the next not yet
    // taken, as the pieces differ in size. What any of them throws (memory
    // that is not there) is thrown here once all have ended. Not from
    // within a piece: a piece that spreads its own work runs it alone.
    template <typename Work> void run(int32_t count, Work&& work)
    {
        std::mutex failing;
        std::exception_ptr failure;
        std::atomic<int32_t> next = 0;
        const std::function<void()> share = [&] {
            try {
                for (int32_t n = next++; n < count; n = next++) {
                    work(n);
                }
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failing);
                failure = failure != nullptr ? failure : std::current_exception();
            }
        };
        const bool offered = count > 1 && !helpers.empty();
        if (offered) {
            const std::lock_guard<std::mutex> hold(lock);
            job = &share;
            ++jobNumber;
            changed.notify_all();
        }
        share();
        if (offered) {
            // No helper starts on it now; those that did are waited for,
            // as the job is this frame's.
            std::unique_lock<std::mutex> held(lock);
            job = nullptr;
            changed.wait(held, [this] { return busy == 0; });
        }
        if (failure != nullptr) {
            std::rethrow_exception(failure);
        }
    }

private:
    void serve();
    void stop();

    std::mutex lock;
    std::condition_variable changed;
    const std::function<void()>* job = nullptr; // the work on offer, if any
    uint64_t jobNumber = 0;                     // how many have been offered
    int32_t busy = 0;                           // helpers working on a job
    bool stopping = false;
    std::vector<std::thread> helpers;
};

// Runs work(0) ... work(count - 1) on `workers`, or on this thread alone
// without them.
template <typename Work> void inParallel(int32_t count, Workers* workers, Work&& work)
{
    if (workers != nullptr) {
        workers->run(count, work);
        return;
    }
    for (int32_t n = 0; n < count; ++n) {
        work(n);
    }
}

} // namespace Search

} // namespace picturetext
