// The threads of one search. Defined here, out of line, so that what runs
// a helper is the library's own and no type of it is exported.
#include "parallel.h"

namespace picturetext {

namespace Search {

Workers::Workers(int32_t threads)
{
    const int32_t helperCount = std::clamp(threadCount(threads), 1, mostPieces) - 1;
    helpers.reserve(static_cast<size_t>(helperCount));
    try {
        for (int32_t t = 0; t < helperCount; ++t) {
            helpers.emplace_back([this] { serve(); });
        }
    } catch (...) {
        stop();
        throw;
    }
    // Linux most often queues a new thread on the core of the one that
    // made it, where it waits until that one's time slice ends: 3.8 ms
    // (median of 40) here while this thread ran on, against 15 us when it
    // gave way once, and a third of the encodes at 310 characters on two
    // threads ran their first bisection alone. Given way to, each helper
    // runs at once, finds no job and sleeps, and is woken later on a core
    // of its own.
    if (!helpers.empty()) {
        std::this_thread::yield();
    }
}

Workers::~Workers()
{
    stop();
}

void Workers::serve()
{
    std::unique_lock<std::mutex> held(lock);
    uint64_t done = 0;
    for (;;) {
        changed.wait(held, [&] { return stopping || (job != nullptr && jobNumber != done); });
        if (stopping) {
            return;
        }
        done = jobNumber;
        const std::function<void()>& taken = *job;
        ++busy;
        held.unlock();
        taken();
        held.lock();
        if (--busy == 0) {
            changed.notify_all();
        }
    }
}

void Workers::stop()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        changed.notify_all();
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

} // namespace Search

} // namespace picturetext
