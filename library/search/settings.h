// How hard the search looks, level by level and budget by budget: every
// setting of a search in one place, with the measurements that chose it,
// apart from the passes and targets that follow them.
#pragma once

#include "search.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace picturetext {

namespace Search {

// How a search goes.
struct Effort {
    int32_t beamWidth;
    // How many of the nearest unused palette colours an escape may take, at
    // most maxEscapeChoices.
    int32_t escapeChoices;
    // An escape's 24 bits are counted at escapeSixteenths / 16 of their
    // worth: the colour, once a slot, pays for itself again in later pixels.
    int32_t escapeSixteenths;
    // Passes at one lambda after the first, each from the means of the
    // input pixels the colours of the last one took.
    int32_t meanSteps;
    // Steps of the first bisection of lambda, from the seed palette.
    int32_t bisectionSteps;
    // Reseeded palettes tried, and the bisection steps each takes: as many
    // colours as the best picture has, then one more, then one fewer, ...
    int32_t reseeds;
    int32_t reseedSteps;
    // Which pictures are polished at the end: none, the best one, or the
    // best few (the polish gains more on some than on others).
    enum class Polishing { none, best, finalists } polishing;
    // In a reseed's bisection within a length, a step's mean steps follow
    // its first pass only when that pass's text is at most this many per
    // cent shorter than the length, or longer; 0 for no bound.
    int32_t meanStepsShorter = 0;
    int32_t meanStepsLonger = 0;
    // Whether a pass drops the paths that repeat the state of a cheaper one
    // (see beam.cpp).
    bool dropRepeats = false;
};
using Polishing = Effort::Polishing;

// Whether mean steps should follow a first pass whose text has `length`
// characters when the text is to have at most maxLength; a length of 0 (the
// picture needs more slots than the model has) is as far off as can be.
constexpr bool meanStepsFollow(const Effort& effort, size_t length, size_t maxLength)
{
    // In hundredths of a character, so that the bounds are whole numbers.
    const size_t hundredths = length * 100;
    const size_t aimed = maxLength * 100;
    const bool tooShort =
        effort.meanStepsShorter > 0 &&
        hundredths < aimed - maxLength * static_cast<size_t>(effort.meanStepsShorter);
    const bool tooLong =
        effort.meanStepsLonger > 0 &&
        (length == 0 ||
         hundredths > aimed + maxLength * static_cast<size_t>(effort.meanStepsLonger));
    return !tooShort && !tooLong;
}
// The most escape colours a pass weighs per pixel. A third at the default
// measured mixed at short budgets (+0.02 dB on photos at 32 characters,
// -0.01 on icons at 64).
inline constexpr int32_t maxEscapeChoices = 2;

// Above the default each level reseeds with a wider beam, at most this many
// times the budget's own.
inline constexpr int32_t widestBeamTimes = 6;
// The widest beam: the last level's at the shortest budgets, whose own is 12.
inline constexpr int32_t maxBeamWidth = 12 * widestBeamTimes;

// Below this many characters escapes are counted at no more than their
// rejections (measured on icons: better under it, worse above).
inline constexpr size_t shortBudget = 128;
// At most this many characters the search is narrowSearch's.
inline constexpr size_t narrowBudget = 64;
// The first bisection's first steps only find roughly where lambda lies, far
// from the pictures that win: one pass each, without the mean steps.
inline constexpr int32_t locatingSteps = 4;
// The reseeded palettes' bisections look within this factor of the first
// one's lambda (a factor 2 in 3 steps cost the icons 0.1 to 0.16 dB at 310).
inline constexpr int64_t reseedBracket = 8;

// The search of one level within maxLength.
Effort effortFor(int32_t level, size_t maxLength);

} // namespace Search

} // namespace picturetext
