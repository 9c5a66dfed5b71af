// The search's walk over lambda: the pictures a palette gives at one lambda,
// and a bisection of lambda on a log scale towards a target, each picture
// met handed to whoever keeps the best. Both targets walk this way.
#pragma once

#include "beam.h"
#include "palette.h"
#include "palette_view.h"
#include "score.h"
#include "settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
// met is offered to `consider`.
template <typename Consider>
void tryLambda(const PictureStore& input, const PaletteView& seed, const Effort& effort,
               int64_t lambda, Consider&& consider)
{
    std::vector<Colour> palette;
    std::optional<PaletteView> meanView;
    for (int32_t step = 0; step <= effort.meanSteps; ++step) {
        const PaletteView& view = step == 0 ? seed : meanView.emplace(input, palette);
        const PassResult pass = runPass(input, view, effort, lambda);
        consider({pass.picture, PictureModel::textLength(pass.picture),
                  Score::squaredError(input, pass.picture), pass.bits});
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

// Takes steps `from` to `to` of a bisection of lambda within `bracket` on a
// log scale from the palette `seed`, offering every picture a pass makes to
// `consider`. When a lambda's pictures meet the target (`meets`), the next
// lambda is smaller if `metGoesLower`, larger otherwise. The steps before
// `singlePassSteps` take no mean steps.
template <typename Meets, typename Consider>
Bracket bisect(const PictureStore& input, const PaletteView& seed, const Effort& effort,
               Bracket bracket, int32_t from, int32_t to, bool metGoesLower, Meets&& meets,
               Consider&& consider, int32_t singlePassSteps = 0)
{
    for (int32_t step = from; step < to && bracket.hi - bracket.lo > 1; ++step) {
        const int64_t lambda = geometricMiddle(bracket.lo, bracket.hi);
        bool met = false;
        Effort stepEffort = effort;
        if (step < singlePassSteps) {
            stepEffort.meanSteps = 0;
        }
        tryLambda(input, seed, stepEffort, lambda, [&](const Candidate& candidate) {
            met = met || (candidate.length != 0 && meets(candidate));
            consider(candidate);
        });
        (met == metGoesLower ? bracket.hi : bracket.lo) = lambda;
    }
    return bracket;
}

} // namespace Search

} // namespace picturetext
