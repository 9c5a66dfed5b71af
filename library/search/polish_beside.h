// A polish on a thread of its own of the best picture a search has met so
// far, while the search goes on: when the search's last part ends, the
// polish of its best is then most often made or well under way, and the
// search's thread helps it to its end.
#pragma once

#include "bisection.h"
#include "polish.h"
#include "polish_team.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace picturetext {

namespace Search {

class PolishBeside {
public:
    // `first` is the best met so far; each picture is polished within
    // `maxLength`, with run ends if `shortText`.
    PolishBeside(const PictureStore& input, size_t maxLength, bool shortText,
                 const Candidate& first)
        : input(input), maxLength(maxLength), shortText(shortText), wanted(first)
    {
    }

    // From the search: `better` is now the best met. A polish under way of
    // an earlier best is given up, as only the last best is polished.
    void want(const Candidate& better)
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (better.picture == wanted.picture && better.length == wanted.length) {
            return;
        }
        wanted = better;
        ++version;
        givenUp = true;
        changed.notify_all();
    }
    // From the search: nothing better will come.
    void searched()
    {
        const std::lock_guard<std::mutex> hold(lock);
        ended = true;
        changed.notify_all();
    }
    // Polishes the best wanted until the search has ended and its last best
    // is polished.
    void serve()
    {
        // Whatever ends it, help() ends with it.
        struct Closing {
            Polish::Team& team;
            ~Closing() { team.close(); }
        } closing{team};
        std::unique_lock<std::mutex> held(lock);
        uint64_t polished = 0;
        for (;;) {
            changed.wait(held, [&] { return version != polished || ended; });
            if (version == polished) {
                return;
            }
            const uint64_t taken = version;
            const Candidate candidate = wanted;
            givenUp = false;
            held.unlock();
            const Polish::Polished result = Polish::polish(
                input, candidate.picture, candidate.length, maxLength, shortText, &givenUp, &team);
            held.lock();
            if (version == taken) {
                made.emplace_back(candidate, result);
            }
            polished = taken;
        }
    }

    // From the search's thread once it has ended: helps the polishes under
    // way until serve() ends.
    void help() { team.help(); }

    // The polish of `candidate`, if made here; once the search and serve()
    // have both ended.
    const Polish::Polished* find(const Candidate& candidate) const
    {
        for (const auto& [of, polished] : made) {
            if (of.picture == candidate.picture && of.length == candidate.length) {
                return &polished;
            }
        }
        return nullptr;
    }

private:
    const PictureStore& input;
    size_t maxLength;
    bool shortText;
    std::mutex lock;
    std::condition_variable changed;
    Candidate wanted;
    uint64_t version = 1; // how many bests have been wanted
    bool ended = false;
    std::atomic<bool> givenUp = false;
    Polish::Team team;
    std::vector<std::pair<Candidate, Polish::Polished>> made;
};

} // namespace Search

} // namespace picturetext
