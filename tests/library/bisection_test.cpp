// The bisection of lambda on threads: a step may start on a guess before the
// one before it ends, but what is offered, in what order, and the bracket it
// ends with are those of one thread.
#include "bisection.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

struct Walked {
    std::vector<Search::Candidate> offered;
    Search::Bracket bracket;
};

// Both directions the targets walk: towards a length, the lower lambda
// giving the longer text, and towards an error, the lower lambda reaching it.
// A step's mean steps follow its first pass as the search within a length
// has them follow, or never.
Walked walk(const PictureStore& input, size_t budget, bool towardsLength, int32_t threads,
            bool meanSteps = true)
{
    const Search::Effort effort = Search::effortFor(Search::defaultEffort, budget);
    const Search::PaletteView seed(input, Palette::seed(input));
    const int64_t maxError = squaredError(input, PictureStore{}) / 8;
    Search::Workers workers(threads);
    Walked walked{};
    walked.bracket = Search::bisect(
        input, seed, effort, {1, Score::maxLambda}, 0, effort.bisectionSteps, towardsLength,
        [&](const Search::Candidate& candidate) {
            return towardsLength ? candidate.length <= budget : candidate.error <= maxError;
        },
        [&](const Search::Candidate& candidate) {
            return meanSteps &&
                   (!towardsLength || Search::meanStepsFollow(effort, candidate.length, budget));
        },
        [&](const Search::Candidate& candidate) { walked.offered.push_back(candidate); },
        budget < Search::shortBudget ? 0 : Search::locatingSteps, &workers);
    return walked;
}

TEST(Bisection, OffersTheSamePicturesInTheSameOrderOnAnyThreads)
{
    const std::vector<std::pair<std::string, PictureStore>> inputs = {
        {"gradient", gradientPicture()},
        {"noise of 12 colours", noise(3, 12)},
        {"noise of 1024 colours", noise(7, 1024)},
    };
    for (const auto& [name, input] : inputs) {
        for (const size_t budget : {40, 64, 160, 310}) {
            for (const bool towardsLength : {true, false}) {
                SCOPED_TRACE(name + " within " + std::to_string(budget) +
                             (towardsLength ? ", towards the length" : ", towards an error"));
                const Walked one = walk(input, budget, towardsLength, 1);
                // Every step weighed: one picture at least, and a bracket
                // narrowed from the whole range.
                ASSERT_FALSE(one.offered.empty());
                EXPECT_TRUE(one.bracket.lo > 1 || one.bracket.hi < Score::maxLambda);
                for (const int32_t threads : {2, 3, 4}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads");
                    const Walked many = walk(input, budget, towardsLength, threads);
                    EXPECT_EQ(many.bracket.lo, one.bracket.lo);
                    EXPECT_EQ(many.bracket.hi, one.bracket.hi);
                    ASSERT_EQ(many.offered.size(), one.offered.size());
                    for (size_t k = 0; k < one.offered.size(); ++k) {
                        EXPECT_TRUE(many.offered[k].picture == one.offered[k].picture) << k;
                        EXPECT_EQ(many.offered[k].length, one.offered[k].length) << k;
                        EXPECT_EQ(many.offered[k].error, one.offered[k].error) << k;
                        EXPECT_EQ(many.offered[k].bits, one.offered[k].bits) << k;
                    }
                }
            }
        }
    }
}

// A step whose first pass is not worth its mean steps ends there, on any
// number of threads: one picture a step.
TEST(Bisection, AStepNotWorthItsMeanStepsIsOnePass)
{
    const PictureStore input = noise(3, 12);
    for (const int32_t threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Walked walked = walk(input, 64, true, threads, false);
        EXPECT_EQ(walked.offered.size(),
                  static_cast<size_t>(Search::effortFor(Search::defaultEffort, 64).bisectionSteps));
    }
}

// What the target's test or the weighing throws, on whatever thread, ends
// the walk and reaches the caller once every thread has stopped.
TEST(Bisection, WhatIsThrownReachesTheCaller)
{
    const PictureStore input = noise(3, 12);
    const Search::Effort effort = Search::effortFor(Search::defaultEffort, 310);
    const Search::PaletteView seed(input, Palette::seed(input));
    for (const bool inMeets : {true, false}) {
        for (const int32_t threads : {1, 2, 3}) {
            SCOPED_TRACE(std::string(inMeets ? "meets" : "consider") + " throws, " +
                         std::to_string(threads) + " threads");
            std::atomic<int32_t> calls = 0;
            Search::Workers workers(threads);
            const auto third = [&calls] {
                if (++calls == 3) {
                    throw std::bad_alloc();
                }
            };
            EXPECT_THROW(Search::bisect(
                             input, seed, effort, {1, Score::maxLambda}, 0, effort.bisectionSteps,
                             true,
                             [&](const Search::Candidate& candidate) {
                                 if (inMeets) {
                                     third();
                                 }
                                 return candidate.length <= 310;
                             },
                             [](const Search::Candidate&) { return true; },
                             [&](const Search::Candidate&) {
                                 if (!inMeets) {
                                     third();
                                 }
                             },
                             Search::locatingSteps, &workers),
                         std::bad_alloc);
        }
    }
}

} // namespace
