// Work spread over threads, for the parts of a search that do not depend on
// one another.
#pragma once

#include "search.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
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

// Runs work(0) ... work(count - 1) on up to `threads` threads (0: one per
// core), this one among them, each thread taking the next not yet taken, as
// the pieces differ in size. What any of them throws (memory that is not
// there, a thread that does not start) is thrown here once all have ended.
template <typename Work> void inParallel(int32_t count, int32_t threads, Work&& work)
{
    threads = std::clamp(threadCount(threads), 1, std::min(std::max(count, 1), maxThreads));
    std::mutex failing;
    std::exception_ptr failure;
    std::atomic<int32_t> next = 0;
    const auto share = [&] {
        try {
            for (int32_t n = next++; n < count; n = next++) {
                work(n);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failing);
            failure = failure != nullptr ? failure : std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads));
    bool started = true;
    for (int32_t t = 1; t < threads && started; ++t) {
        try {
            helpers.emplace_back(share);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failing);
            failure = failure != nullptr ? failure : std::current_exception();
            started = false;
        }
    }
    if (started) {
        share();
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
}

} // namespace Search

} // namespace picturetext
