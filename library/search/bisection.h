// The search's walk over lambda: the pictures a palette gives at one lambda,
// and a bisection of lambda on a log scale towards a target, each picture
// met handed to whoever keeps the best. Both targets walk this way.
#pragma once

#include "beam.h"
#include "palette.h"
#include "palette_view.h"
#include "parallel.h"
#include "score.h"
#include "settings.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace picturetext {

namespace Search {

// A picture a pass made, with what the search needs to choose among them.
struct Candidate {
    PictureStore picture;
    size_t length = 0; // 0: none yet
    int64_t error = 0;
    int64_t bits = 0;
};

// The best candidate met, by one of the two targets' orders; of equals the
// first met stays, so a merge in a fixed order gives the same choice as one
// run through all of them.
template <typename Better> class Best {
public:
    explicit Best(Better better) : better(better) {}
    void offer(const Candidate& candidate)
    {
        if (candidate.length != 0 && (best.length == 0 || better(candidate, best))) {
            best = candidate;
        }
    }
    const Candidate& get() const { return best; }

private:
    Better better;
    Candidate best;
};

// Everything a search tries at one lambda: a pass from the seed palette,
// then passes from the means of the pixels each colour took. Every picture
// met is offered to `consider`, which says whether to go on.
template <typename Consider>
void tryLambda(const PictureStore& input, const PaletteView& seed, const Effort& effort,
               int64_t lambda, Consider&& consider)
{
    std::vector<Colour> palette;
    std::optional<PaletteView> meanView;
    for (int32_t step = 0; step <= effort.meanSteps; ++step) {
        const PaletteView& view = step == 0 ? seed : meanView.emplace(seed, palette);
        const PassResult pass = runPass(input, view, effort, lambda);
        if (!consider({pass.picture, PictureModel::textLength(pass.picture),
                       Score::squaredError(input, pass.picture), pass.bits})) {
            break;
        }
        std::vector<Colour> moved = Palette::means(input, view.entryColours(), pass.entries);
        // The same palette would give the same picture again.
        if (moved.empty() || moved == (step == 0 ? seed.palette() : palette)) {
            break;
        }
        palette = std::move(moved);
    }
}

// The midpoint of lo and hi on a log scale: the integer square root of
// their product, found bit by bit.
inline int64_t geometricMiddle(int64_t lo, int64_t hi)
{
    const auto product = static_cast<uint64_t>(lo) * static_cast<uint64_t>(hi);
    uint64_t root = 0;
    for (uint64_t bit = uint64_t{1} << 31; bit != 0; bit >>= 1) {
        if ((root + bit) * (root + bit) <= product) {
            root += bit;
        }
    }
    return std::clamp(static_cast<int64_t>(root), lo + 1, hi - 1);
}

struct Bracket {
    int64_t lo;
    int64_t hi;
};

// Work for a thread of a bisection that has no step left to take: none.
struct NoSpareWork {
    // Under the bisection's lock: a piece of work to do, 0 for none.
    int32_t pick() { return 0; }
    // Does piece `work`, without the lock.
    void make(int32_t) {}
};

// Takes steps `from` to `to` of a bisection of lambda within `bracket` on a
// log scale from the palette `seed`, offering every picture a pass makes to
// `consider`. When a lambda's pictures meet the target (`meets`), the next
// lambda is smaller if `metGoesLower`, larger otherwise. The steps before
// `singlePassSteps` take no mean steps, and a step takes them only when its
// first pass's picture is `worthMeanSteps`.
//
// Each step needs the one before it, but its first pass often tells which
// way the next goes: once one picture meets the target the step has met it,
// and a first pass that does not is followed by mean steps that do not
// either about two times in three. So with `workers` the next step starts
// on another thread as soon as a step's first pass is
// known, taken to go the way its passes so far go (a step of one pass, on a
// guess before it); one started on a guess that proves wrong is dropped.
// Steps are weighed in order, whatever thread ran them, so the pictures
// offered and the bracket returned are the same for any number of threads,
// and one thread guesses nothing. A thread that finds no step left to start
// takes pieces of `spare` work while any are left.
template <typename Meets, typename Worth, typename Consider, typename Spare = NoSpareWork>
Bracket bisect(const PictureStore& input, const PaletteView& seed, const Effort& effort,
               Bracket bracket, int32_t from, int32_t to, bool metGoesLower, Meets&& meets,
               Worth&& worthMeanSteps, Consider&& consider, int32_t singlePassSteps = 0,
               Workers* workers = nullptr, Spare&& spare = Spare{})
{
    struct Step {
        int32_t index;
        Bracket before;
        int64_t lambda;
        // Whether the step before it went (or was taken to go) lower.
        bool cameLower;
        std::vector<Candidate> made; // by its passes, in order
        size_t considered = 0;       // of them, offered to `consider` already
        bool anyMet = false;
        bool done = false;
        bool dropped = false;
    };
    const auto after = [](const Step& step, bool lower) {
        Bracket next = step.before;
        (lower ? next.hi : next.lo) = step.lambda;
        return next;
    };
    const bool alone = workers == nullptr || workers->threads() == 1;
    std::mutex lock;
    std::condition_variable changed;
    // Every step started, kept until the end for the threads still running
    // a dropped one; `ahead` holds those not yet weighed, in order.
    std::vector<std::unique_ptr<Step>> started;
    std::deque<Step*> ahead;
    int32_t weighed = from;
    // Which way the last step weighed went; before any, taken as higher, so
    // that the first step is taken to go lower: the middle of the whole
    // range gives a short text and a far picture.
    bool wentLower = false;
    bool failed = false;
    const auto finished = [&] {
        return failed || (ahead.empty() && (weighed >= to || bracket.hi - bracket.lo <= 1));
    };
    // Whether every step there may be has started; under the lock.
    bool allStarted = false;
    // The next step to start, if where it lies is known or guessed; under
    // the lock.
    const auto nextStep = [&]() -> Step* {
        allStarted = false;
        Bracket before = bracket;
        int32_t index = weighed;
        bool lower = wentLower;
        if (!ahead.empty()) {
            const Step& last = *ahead.back();
            // After the last step comes none, whichever way it goes: spare
            // work need not wait for its first pass (150 to 180 us on the
            // benchmarks' photo at 310 characters).
            if (last.index + 1 >= to) {
                allStarted = true;
                return nullptr;
            }
            if (!last.made.empty()) {
                lower = last.anyMet == metGoesLower;
            } else if (last.index < singlePassSteps) {
                // A step of one pass tells nothing before it ends; the
                // first steps mostly swing from side to side (three times
                // in four at 310 characters), so it is taken to go the
                // other way from the one before it.
                lower = !last.cameLower;
            } else {
                return nullptr;
            }
            before = after(last, lower);
            index = last.index + 1;
        }
        if (index >= to || before.hi - before.lo <= 1) {
            allStarted = true;
            return nullptr;
        }
        started.push_back(std::make_unique<Step>(Step{
            index, before, geometricMiddle(before.lo, before.hi), lower, {}, false, false, false}));
        ahead.push_back(started.back().get());
        return ahead.back();
    };
    // Drops the steps from `first` on, started on a guess that did not hold;
    // under the lock.
    const auto dropFrom = [&](typename std::deque<Step*>::iterator first) {
        for (auto guessed = first; guessed != ahead.end(); ++guessed) {
            (*guessed)->dropped = true;
        }
        ahead.erase(first, ahead.end());
    };
    // Weighs the steps done at the front, in order; under the lock.
    const auto weigh = [&] {
        while (!ahead.empty() && ahead.front()->done) {
            const Step& step = *ahead.front();
            for (size_t c = step.considered; c < step.made.size(); ++c) {
                consider(step.made[c]);
            }
            wentLower = step.anyMet == metGoesLower;
            bracket = after(step, wentLower);
            weighed = step.index + 1;
            ahead.pop_front();
            if (!ahead.empty() && (ahead.front()->before.lo != bracket.lo ||
                                   ahead.front()->before.hi != bracket.hi)) {
                dropFrom(ahead.begin());
            }
        }
    };
    const auto walk = [&](int32_t) {
        std::unique_lock<std::mutex> held(lock);
        try {
            while (!finished()) {
                Step* step = nextStep();
                if (step == nullptr) {
                    // Only once every step has started: a piece taken
                    // while a step may still come would hold that step
                    // back.
                    const int32_t work = allStarted ? spare.pick() : 0;
                    if (work == 0) {
                        changed.wait(held);
                        continue;
                    }
                    held.unlock();
                    spare.make(work);
                    held.lock();
                    continue;
                }
                Effort stepEffort = effort;
                if (step->index < singlePassSteps) {
                    stepEffort.meanSteps = 0;
                }
                held.unlock();
                tryLambda(input, seed, stepEffort, step->lambda, [&](const Candidate& candidate) {
                    const bool met = candidate.length != 0 && meets(candidate);
                    const std::lock_guard<std::mutex> hold(lock);
                    step->made.push_back(candidate);
                    // A thread alone guesses no step, so each picture it
                    // makes is offered at once: whoever keeps the best (a
                    // polish beside it) learns of it a pass or two sooner.
                    if (alone) {
                        consider(candidate);
                        ++step->considered;
                    }
                    // A mean step that meets the target where the first
                    // pass did not settles the way at once: a next step
                    // started the other way need not run to its end.
                    if (met && !step->anyMet && !step->dropped) {
                        const auto next = std::find(ahead.begin(), ahead.end(), step) + 1;
                        if (next != ahead.end() && (*next)->cameLower != metGoesLower) {
                            dropFrom(next);
                        }
                    }
                    step->anyMet = step->anyMet || met;
                    changed.notify_all();
                    return !step->dropped && (step->made.size() > 1 || worthMeanSteps(candidate));
                });
                held.lock();
                step->done = true;
                if (!step->dropped) {
                    weigh();
                }
                changed.notify_all();
            }
        } catch (...) {
            if (!held.owns_lock()) {
                held.lock();
            }
            failed = true;
            changed.notify_all();
            throw;
        }
    };
    // More threads than a step has passes would only guess further ahead.
    inParallel(effort.meanSteps + 1, workers, walk);
    return bracket;
}

} // namespace Search

} // namespace picturetext
