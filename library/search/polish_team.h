// Threads that lend a hand to a polish under way on another.
//
// A polish's trials of pixels taking another colour are most of its work,
// and most of them are rejected (nine in ten at 310 characters), leaving
// the picture as it was. So the helpers try the moves after the one the
// polish is deciding, each on the picture as it stands, and the polish
// takes their verdicts in order. A verdict counts only while the picture is
// still the one it was reached on: once a move is kept, the moves after it
// are tried again. The polish keeps exactly what it would keep alone,
// however many threads help and whenever they come.
#pragma once

#include "polish.h"
#include "trials.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace picturetext {

namespace Polish {

class Team {
public:
    // On a thread that helps: tries moves for every polish run with the
    // team until close().
    void help();
    // No polish will run with the team any more: help() returns.
    void close();

    // From the polish: tries `moves` on `current` in order, as the polish
    // would alone: each that still takes squared error off, while trials
    // are left, kept when its text stays within `maxLength`. Returns
    // whether any was kept.
    bool tryMoves(const PictureStore& input, Polished& current, size_t maxLength, bool rowByRow,
                  const std::vector<Move>& moves, Trials& trials);

private:
    struct Job;
    struct Copy;

    std::mutex lock;
    std::condition_variable changed;
    Job* offered = nullptr; // the moves being tried, if any
    uint64_t offers = 0;    // how many have been offered
    int32_t waiting = 0;    // helpers waiting for a move to try
    int32_t busy = 0;       // helpers trying one
    bool closed = false;
};

} // namespace Polish

} // namespace picturetext
