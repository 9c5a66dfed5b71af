#include "polish_team.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace picturetext {

namespace Polish {

namespace {

// How far past the move being decided moves may be tried. A move kept
// voids every verdict after it, so a farther reach loses more work then; a
// helper that finds nothing within reach waits, and waking it costs some
// tens of microseconds, some trials' worth. A reach of 4 or 16 made two
// threads' encodes at 310 characters no faster (medians of 31 runs).
constexpr size_t reach = 8;

// What trying a move found, on the picture as it stood after `version`
// moves had been kept: the squared error it takes off (none: the move is
// passed over) and, when it takes some off, its text's length.
struct Verdict {
    static constexpr size_t none = std::numeric_limits<size_t>::max();
    size_t version = none;
    int32_t gain = 0;
    size_t length = 0;
};

} // namespace

// One call of tryMoves, on the polish's thread; changed under the lock.
struct Team::Job {
    const PictureStore& input;
    const std::vector<Move>& moves;
    size_t maxLength;
    bool rowByRow;
    const PictureStore& picture;   // as the moves kept so far leave it
    std::vector<int32_t> kept;     // the first pixel of each move kept, in order
    std::vector<Verdict> verdicts; // by move
    size_t decided = 0;            // the moves before it are decided
    size_t next = 0;               // the next to try, unless before `decided`
    bool over = false;

    // Whether a move within reach is left to try.
    bool open() const
    {
        const size_t first = std::max(next, decided);
        return !over && first < moves.size() && first < decided + reach;
    }
    // The next move to try; only when open().
    size_t take()
    {
        next = std::max(next, decided);
        return next++;
    }
    // The verdict on move m, unless reached before a move was kept since,
    // which voids it.
    void record(size_t m, const Verdict& verdict)
    {
        if (verdict.version == kept.size()) {
            verdicts[m] = verdict;
        }
    }
};

// A thread's own copy of the picture and of its lengths, as they stood after
// `version` moves had been kept.
struct Team::Copy {
    explicit Copy(const Job& job)
        : picture(job.picture), lengths(picture, job.rowByRow), version(job.kept.size())
    {
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Brings it up to the picture as it stands; under the lock. The moves
    // kept since changed nothing before the first pixel of any of them.
    void update(const Job& job)
    {
        if (version == job.kept.size()) {
            return;
        }
        const int32_t first =
            *std::min_element(job.kept.begin() + static_cast<ptrdiff_t>(version), job.kept.end());
        std::copy(job.picture.pixels.begin() + first, job.picture.pixels.end(),
                  picture.pixels.begin() + first);
        lengths.keep(first);
        version = job.kept.size();
    }
    // Tries move m; without the lock.
    Verdict tryMove(const Job& job, size_t m)
    {
        const Move& move = job.moves[m];
        Verdict verdict{version, gainOf(job.input, picture, move), 0};
        if (verdict.gain > 0) {
            verdict.length = lengthWith(picture, lengths, move, job.maxLength);
        }
        return verdict;
    }

    PictureStore picture;
    RowLengths lengths;
    size_t version;
};

void Team::help()
{
    std::unique_lock<std::mutex> held(lock);
    std::optional<Copy> copy;
    uint64_t copied = 0;
    for (;;) {
        ++waiting;
        changed.wait(held, [this] { return closed || (offered != nullptr && offered->open()); });
        --waiting;
        if (closed) {
            return;
        }
        Job& job = *offered;
        if (copied != offers) {
            copy.emplace(job);
            copied = offers;
        }
        copy->update(job);
        const size_t m = job.take();
        ++busy;
        held.unlock();
        const Verdict verdict = copy->tryMove(job, m);
        held.lock();
        job.record(m, verdict);
        if (--busy == 0 && job.over) {
            changed.notify_all();
        }
    }
}

void Team::close()
{
    const std::lock_guard<std::mutex> hold(lock);
    closed = true;
    changed.notify_all();
}

bool Team::tryMoves(const PictureStore& input, Polished& current, size_t maxLength, bool rowByRow,
                    const std::vector<Move>& moves, Trials& trials)
{
    Job job{input, moves, maxLength, rowByRow, current.picture, {}, {}};
    job.kept.reserve(moves.size());
    job.verdicts.resize(moves.size());
    Copy own(job);
    bool keptAny = false;
    std::unique_lock<std::mutex> held(lock);
    offered = &job;
    ++offers;
    changed.notify_all();
    while (job.decided < moves.size() && trials.any()) {
        const Verdict& verdict = job.verdicts[job.decided];
        if (verdict.version == job.kept.size()) {
            const Move& move = moves[job.decided];
            if (verdict.gain > 0) {
                trials.take();
                if (verdict.length != 0 && verdict.length <= maxLength) {
                    keep(current, move, verdict.gain, verdict.length);
                    keptAny = true;
                    job.kept.push_back(move.first);
                    job.next = job.decided + 1;
                }
            }
            ++job.decided;
            if (waiting > 0) {
                changed.notify_all();
            }
            continue;
        }
        // The next move within reach, or else the one to decide, which a
        // helper may be trying already: waiting for it would cost more.
        own.update(job);
        const size_t m = job.open() ? job.take() : job.decided;
        held.unlock();
        const Verdict mine = own.tryMove(job, m);
        held.lock();
        job.record(m, mine);
    }
    job.over = true;
    offered = nullptr;
    changed.wait(held, [this] { return busy == 0; });
    return keptAny;
}

} // namespace Polish

} // namespace picturetext
