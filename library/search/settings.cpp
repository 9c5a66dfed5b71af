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
//
// The reseeds' steps start a factor of 8 either side of the lambda found,
// and most land far from the length, where their mean steps, most of the
// reseeds' passes, seldom bring a picture within it. Mean steps only
// after a first pass at most 20 % shorter or 50 % longer than the length
// cost 15 to 20 % fewer instructions at 32 and 64 characters (medians of 5
// icons and 3 photos, callgrind) for -0.007 to +0.008 dB on the bench's
// icons (one in 3) and photos at 32 to 64, and -0.014 to +0.013 on the
// icons and photos it leaves out. The same bounds in the first bisection as
// well cut 6 % more, but cost effort 1 up to 0.57 dB; with 30 % either way,
// photos at 48 lost up to 0.10 dB, as one picture in eight lost a colour.
//
// Tightened to 10 % shorter and 25 % longer, they cut another 7 to 19 % off
// the dearer of the medians at 32 to 64 characters, for -0.009 to 0.000 dB
// on all 214 of the bench's icons and -0.018 to 0.000 on its photos (at
// effort 4, with one reseed, -0.035 on the icons at 64). Ten steps of the
// first bisection rather than 12 as well, whose last steps move lambda by
// 1 to 2 %, would have cut 13 to 28 % in all, but cost efforts 3 and 4,
// whose search is mostly that bisection, up to 0.08 dB.
//
// A beam of 12 held some paths two, three or more times over: two paths in
// five repeated the state of a cheaper one. With those dropped, a beam of 6
// did as well as one of 12 that kept them: on all 214 of the bench's icons
// and its photos at 32, 40, 48 and 64 characters, -0.021 to +0.002 dB on
// icons and -0.021 to +0.036 on photos (a beam of 5: down
// to -0.046 on photos at 48; of 12: up to +0.09 on photos at 64). Five
// reseeds rather than six would cut 8 to 12 % more of the dearer medians for
// at most 0.012 dB on those pictures, but the icons' median length that
// reaches ThumbHash's PSNR grew from 39 characters to 40.5.
//
// Each of these settings still pays. One cut at a time (effort 5, the
// dearer of the medians of 5 icons and 3 photos, callgrind, against mean
// PSNR on all 214 icons and the 7 photos) saved 4 to 30 % of the
// instructions at 32 to 64 characters and lost at worst:
//   a beam of 4                 0.037 dB on icons, 0.029 on photos
//   10 first bisection steps    0.003 on icons, 0.016 on photos
//   4 reseeds                   0.032 on icons, 0.112 on photos
//   reseeds of 4 steps          0.044 on icons, 0.020 on photos
//   2 finalists                 0.024 on icons, 0.013 on photos
//   384 trials a finalist       0.014 on icons, 0.009 on photos
//   one mean step               0.019 on icons, 0.038 on photos (at 64;
//                               within 0.01 at 32 to 48)
// and the cuts add up. Of a photo's 276 M at 32 characters the first
// bisection takes about 71 M, the reseeds 119 M, the polish 61 M and the
// palettes 20 M, so no first bisection, however cheap, brings an encode
// here to 150 M unless the reseeds or the polish give way. The cheapest
// searches found at 150 M or less at 32 to 64 characters (one mean step,
// reseeds of 4 steps and 2 finalists, with a beam of 4 or with 4 reseeds
// and 384 trials) lost 0.07 to 0.14 dB on the icons and up to 0.17 on the
// photos.
constexpr Effort narrowSearch = [] {
    Effort effort = defaultSearch;
    effort.beamWidth = 6;
    effort.bisectionSteps = 12;
    effort.reseeds = 6;
    effort.reseedSteps = 6;
    effort.polishing = Polishing::finalists;
    effort.meanStepsShorter = 10;
    effort.meanStepsLonger = 25;
    effort.dropRepeats = true;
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

// Above the default each level runs the level below it, then as much again
// around the lambda that one found: reseeds of the budget's search with a
// wider beam, weighed with all found before. Measured on 4 icons and 2
// photos of the bench's (one in 9) at 310, each level's instructions against
// the level below's (median of the icons): at effort 6, a beam twice as wide
// over the default's 3 reseeds of 2 steps gained 0.09 dB on icons and 0.23
// on photos for 1.99 times, where twice the reseeds at the same beam gained
// 0.02 and 0.15, 4 steps each 0 and 0.14, and the best few polished rather
// than the best 0 and 0.03 for 1.4 times. Above that the beam gains less
// (4 times as wide at effort 7: 0.004 dB on icons, nothing on photos) and
// the finalists' polish more (0.02 and 0.11), so the beam widens slowly and
// the higher levels polish the best few. A bisection from the first seed
// as well gained nothing more.
struct Rung {
    int32_t beamTimes;
    int32_t reseeds;
    int32_t reseedSteps;
    Polishing polishing;
};
constexpr std::array<Rung, maxEffort - defaultEffort> rungs = {{
    {.beamTimes = 2, .reseeds = 3, .reseedSteps = 2, .polishing = Polishing::best},
    {.beamTimes = 3, .reseeds = 3, .reseedSteps = 2, .polishing = Polishing::finalists},
    {.beamTimes = 4, .reseeds = 4, .reseedSteps = 3, .polishing = Polishing::finalists},
    {.beamTimes = widestBeamTimes,
     .reseeds = 5,
     .reseedSteps = 3,
     .polishing = Polishing::finalists},
}};

constexpr Effort wider(Effort effort, int32_t level)
{
    const Rung& rung = rungs[level - defaultEffort - 1];
    effort.beamWidth *= rung.beamTimes;
    effort.reseeds = rung.reseeds;
    effort.reseedSteps = rung.reseedSteps;
    effort.polishing = rung.polishing;
    return effort;
}

static_assert(narrowSearch.beamWidth * widestBeamTimes <= maxBeamWidth &&
              defaultSearch.beamWidth * widestBeamTimes <= maxBeamWidth);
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
    Effort effort = maxLength <= narrowBudget ? narrowSearch : defaultSearch;
    // Under a hundred-odd characters a text holds a handful of escapes, and
    // each colour must serve many pixels: counting escapes at nothing but
    // their rejections lets the search find those colours.
    if (maxLength < shortBudget) {
        effort.escapeSixteenths = 0;
    }
    if (level > defaultEffort) {
        effort = wider(effort, level);
    } else {
        const Stages& levelStages = stages[level - 1];
        effort.bisectionSteps = std::min(effort.bisectionSteps, levelStages.bisectionSteps);
        effort.reseeds = std::min(effort.reseeds, levelStages.reseeds);
        if (!levelStages.polish) {
            effort.polishing = Polishing::none;
        }
    }
    if (effort.polishing != Polishing::none && maxLength < finalistsBudget) {
        effort.polishing = Polishing::finalists;
    }
    return effort;
}

} // namespace Search

} // namespace picturetext
