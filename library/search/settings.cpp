#include "settings.h"

#include <algorithm>
#include <array>
#include <limits>

namespace picturetext {

namespace Search {

namespace {

// The default level's search. Each setting measured at effort 5 on the
// bench's icons (bench/search_cost.py, one in 3) at 100 and 160 characters,
// where a cheaper search loses the most, against its instructions at 310
// (median of 5 icons, one in 9), the budget most texts are made for.
constexpr Effort defaultSearch = {
    // A beam of 6 gained 0.04 to 0.16 dB for a third more instructions.
    .beamWidth = 4,
    .escapeChoices = 2,
    .escapeSixteenths = 1,
    // A second mean step gained 0.08 to 0.14 dB, more than any other
    // setting for its cost.
    .meanSteps = 2,
    // Steps beyond these few gain little: 12 rather than 10 gained 0.03 dB
    // or nothing.
    .bisectionSteps = 8,
    // A third reseed, of one colour fewer, gained 0.03 to 0.09 dB on icons
    // and up to 0.05 on photos at 100 to 700 characters (one icon in 3 and
    // the photos) for 16 % more instructions at 310; a third step each
    // instead gained as much in all, but nothing on photos at 100, 160 and
    // 450.
    .reseeds = 3,
    .reseedSteps = 2,
    // The best four polished rather than the best one gained 0.06 dB at 310
    // for 30 % more instructions (a polish is some hundreds of encodes);
    // see finalistsBudget.
    .polishing = Polishing::best};

// At most narrowBudget characters a pass is cheap, the text holds a few
// colours in runs, and which runs and which few colours it keeps matter
// most: the default level searches wider and longer and polishes its best
// few pictures. Measured at effort 5 on the bench's pictures, against a
// beam of 6 and 3 reseeds of 4 steps: the beam twice as wide, 0 to +0.09 dB
// at 32 to 64 characters for 1.6 times the instructions; then twice the
// reseeds, two steps further each, +0.03 dB on icons at 32, +0.08 on icons
// and +0.10 on photos at 64, for 1.4 times more.
constexpr Effort narrowSearch = [] {
    Effort effort = defaultSearch;
    effort.beamWidth = 12;
    effort.bisectionSteps = 12;
    effort.reseeds = 6;
    effort.reseedSteps = 6;
    effort.polishing = Polishing::finalists;
    return effort;
}();

// How far the levels up to the default go into its search: each stops where
// the next goes on, so that more effort never gives a worse picture. The
// first bisection comes first, then the reseeds, then the polish; only the
// default level polishes, as a polish at a lower level's end would have to
// be done again at every level above it.
struct Stages {
    int32_t bisectionSteps;
    int32_t reseeds;
    bool polish;
};
// Every step or reseed the search takes.
constexpr int32_t whole = std::numeric_limits<int32_t>::max();
constexpr std::array<Stages, defaultEffort> stages = {{
    {.bisectionSteps = 5, .reseeds = 0, .polish = false},
    {.bisectionSteps = 6, .reseeds = 0, .polish = false},
    {.bisectionSteps = whole, .reseeds = 0, .polish = false},
    {.bisectionSteps = whole, .reseeds = 1, .polish = false},
    {.bisectionSteps = whole, .reseeds = whole, .polish = true},
}};

// Whether each level does what the one below it did and then more; the
// reseeds start from the best picture of the whole first bisection.
constexpr bool nested()
{
    for (size_t level = 1; level < stages.size(); ++level) {
        const Stages& lower = stages[level - 1];
        const Stages& higher = stages[level];
        if (lower.bisectionSteps > higher.bisectionSteps || lower.reseeds > higher.reseeds ||
            (lower.polish && !higher.polish) ||
            (higher.reseeds > 0 && higher.bisectionSteps != whole)) {
            return false;
        }
    }
    return stages.back().bisectionSteps == whole && stages.back().reseeds == whole &&
           stages.back().polish;
}
static_assert(nested());

constexpr Effort wider(int32_t level)
{
    Effort effort = defaultSearch;
    effort.beamWidth = widerBeams[level - defaultEffort - 1];
    effort.bisectionSteps = 12;
    effort.reseeds = 3;
    effort.reseedSteps = 5;
    effort.polishing = Polishing::finalists;
    return effort;
}

static_assert(narrowSearch.beamWidth <= maxBeamWidth && defaultSearch.beamWidth <= maxBeamWidth);
static_assert(defaultSearch.escapeChoices <= maxEscapeChoices &&
              narrowSearch.escapeChoices <= maxEscapeChoices);

// Below this many characters the default level polishes its best few
// pictures: there a pass and a polish cost less, with fewer colours in the
// slots, and icons at 100 and 160 characters gained 0.1 dB for 45 % more.
constexpr size_t finalistsBudget = 200;

} // namespace

Effort effortFor(int32_t level, size_t maxLength)
{
    level = std::clamp(level, 1, maxEffort);
    Effort effort = level > defaultEffort       ? wider(level)
                    : maxLength <= narrowBudget ? narrowSearch
                                                : defaultSearch;
    // Under a hundred-odd characters a text holds a handful of escapes, and
    // each colour must serve many pixels: counting escapes at nothing but
    // their rejections lets the search find those colours.
    if (maxLength < shortBudget) {
        effort.escapeSixteenths = 0;
    }
    if (level > defaultEffort) {
        if (maxLength <= narrowBudget) {
            effort.beamWidth *= 2;
        }
        return effort;
    }
    const Stages& levelStages = stages[level - 1];
    effort.bisectionSteps = std::min(effort.bisectionSteps, levelStages.bisectionSteps);
    effort.reseeds = std::min(effort.reseeds, levelStages.reseeds);
    if (!levelStages.polish) {
        effort.polishing = Polishing::none;
    } else if (maxLength < finalistsBudget) {
        effort.polishing = Polishing::finalists;
    }
    return effort;
}

} // namespace Search

} // namespace picturetext
