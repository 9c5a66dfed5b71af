#include "search.h"
#include "test_pictures.h"

#include "bit_cost.h"
#include "palette.h"
#include "score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

using PictureModel::colourOf;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// `count` colours besides 0, each on a run of pixels.
PictureStore colourRuns(int32_t count)
{
    return pictureOf([count](int32_t x, int32_t y) {
        const int32_t index = (y * pictureWidth + x) * (count + 1) / pixelCount;
        return index == 0 ? 0 : (index * 0x2F1A3 + 0x10101) % 0xFFFFFF;
    });
}

// A disc in 32 shades on white with a dark outline, like an icon.
PictureStore icon()
{
    return pictureOf([](int32_t x, int32_t y) {
        const int32_t dx = 2 * x - 31;
        const int32_t dy = 2 * y - 31;
        const int32_t r = dx * dx + dy * dy;
        if (r > 26 * 26) {
            return colourOf(255, 255, 255);
        }
        if (r > 22 * 22) {
            return colourOf(40, 50, 90);
        }
        return colourOf(60 + 16 * (x / 4), 120 + 16 * (y / 8), 200 - 12 * (x / 4));
    });
}

// Noise of 1,024 colours never comes back exact.
PictureStore manyColourNoise()
{
    return noise(7, 1024);
}

const std::vector<NamedPicture>& pictures()
{
    static const std::vector<NamedPicture> all = {
        {"black", PictureStore{}},
        {"white", pictureOf([](int32_t, int32_t) { return colourOf(255, 255, 255); })},
        {"gradient", gradientPicture()},
        {"93 colours", colourRuns(93)},
        {"94 colours", colourRuns(94)},
        {"icon", icon()},
        {"noise", manyColourNoise()},
    };
    return all;
}

void expectConsistent(const PictureStore& input, const Search::Encoding& encoding)
{
    PictureStore decoded;
    const PictureModel::TextCheck check =
        PictureModel::decodeCheckedText(encoding.text.data(), encoding.text.size(), decoded);
    EXPECT_EQ(check.fault, PictureModel::TextFault::none) << "at " << check.where;
    EXPECT_TRUE(decoded == encoding.picture);
    EXPECT_EQ(encoding.squaredError, squaredError(input, encoding.picture));
    const std::set<Colour> colours(encoding.picture.pixels.begin(), encoding.picture.pixels.end());
    EXPECT_EQ(encoding.colours, static_cast<int32_t>(colours.size()));
}

TEST(SearchWithin, FitsDecodesAndCountsAtEveryBudget)
{
    const size_t shortest = Search::shortestTextLength();
    const size_t budgets[] = {shortest, shortest + 1, 32, 40, 160, 310, 2000};
    for (const NamedPicture& named : pictures()) {
        const int64_t blackError = squaredError(named.picture, PictureStore{});
        for (const size_t budget : budgets) {
            SCOPED_TRACE(named.name + " within " + std::to_string(budget));
            const Search::Encoding encoding = Search::encodeWithin(named.picture, budget, 2);
            EXPECT_FALSE(encoding.text.empty());
            EXPECT_LE(encoding.text.size(), budget);
            expectConsistent(named.picture, encoding);
            // The all-black picture fits every budget from the shortest up.
            EXPECT_LE(encoding.squaredError, blackError);
        }
    }
}

TEST(SearchWithin, BelowTheShortestTextGivesNoText)
{
    const size_t shortest = Search::shortestTextLength();
    EXPECT_EQ(shortest, exactText(PictureStore{}).size());
    for (const size_t budget : {size_t{0}, shortest - 1}) {
        EXPECT_TRUE(Search::encodeWithin(icon(), budget).text.empty()) << budget;
    }
}

TEST(SearchWithin, ExactPicturesComeBackExactOnceTheyFit)
{
    int32_t exactPictures = 0;
    for (const NamedPicture& named : pictures()) {
        const size_t length = exactText(named.picture).size();
        if (length == 0) {
            continue;
        }
        ++exactPictures;
        SCOPED_TRACE(named.name);
        const Search::Encoding encoding = Search::encodeWithin(named.picture, length);
        EXPECT_EQ(encoding.squaredError, 0);
        EXPECT_EQ(encoding.text.size(), length);
        EXPECT_TRUE(encoding.picture == named.picture);
    }
    // black, white, 93 colours and the icon
    EXPECT_EQ(exactPictures, 4);
}

TEST(SearchWithin, MoreRoomGivesALowerErrorOnAnIcon)
{
    const Search::Encoding small = Search::encodeWithin(icon(), 40);
    const Search::Encoding large = Search::encodeWithin(icon(), 310);
    EXPECT_LT(large.squaredError, small.squaredError);
    EXPECT_GT(Search::psnr(large.squaredError), 30.0);
}

TEST(SearchWithin, SameInputSameText)
{
    const Search::Encoding first = Search::encodeWithin(manyColourNoise(), 160);
    const Search::Encoding second = Search::encodeWithin(manyColourNoise(), 160);
    EXPECT_EQ(first.text, second.text);
}

TEST(SearchWithin, TheTextDoesNotDependOnTheThreads)
{
    for (const NamedPicture& named : pictures()) {
        for (const size_t budget : {40, 64, 160, 310}) {
            SCOPED_TRACE(named.name + " within " + std::to_string(budget));
            const std::string one = Search::encodeWithin(named.picture, budget, 5, 1).text;
            for (const int32_t threads : {2, 4}) {
                EXPECT_EQ(Search::encodeWithin(named.picture, budget, 5, threads).text, one)
                    << threads << " threads";
            }
        }
    }
}

// Each level up to the default goes on where the one below it stops, and
// each above it weighs the one below: more effort never gives a worse
// picture, from a budget of a few colours to a full one.
TEST(SearchWithin, MoreEffortIsNeverWorse)
{
    struct Case {
        NamedPicture named;
        size_t budget;
        int32_t lowest;
        int32_t highest;
    };
    std::vector<Case> cases;
    for (const NamedPicture& named :
         {NamedPicture{"gradient", gradientPicture()}, NamedPicture{"icon", icon()},
          NamedPicture{"noise", manyColourNoise()}}) {
        for (const size_t budget : {32, 100, 310}) {
            cases.push_back({named, budget, 1, Search::defaultEffort + 1});
        }
    }
    // Every level above the default, where a short text's beam doubles.
    cases.push_back(
        {{"gradient", gradientPicture()}, 32, Search::defaultEffort, Search::maxEffort});
    cases.push_back({{"halves", noisyHalves()}, 64, Search::defaultEffort, Search::maxEffort});
    for (const Case& c : cases) {
        int64_t lower = std::numeric_limits<int64_t>::max();
        for (int32_t effort = c.lowest; effort <= c.highest; ++effort) {
            SCOPED_TRACE(c.named.name + " within " + std::to_string(c.budget) + " at effort " +
                         std::to_string(effort));
            const int64_t error =
                Search::encodeWithin(c.named.picture, c.budget, effort).squaredError;
            EXPECT_LE(error, lower);
            lower = error;
        }
    }
}

// A picture of a few colours more than a palette holds, given the length of
// the picture its rarest colour merged away makes: the search comes as close
// as that picture, and a target of its error is reached.
TEST(SearchWithin, AFewColoursTooManyComeCloseGivenRoom)
{
    const PictureStore input = noise(11, 94);
    const std::vector<Colour> palette = Palette::merged(input, 93);
    // Each pixel of the colour that went takes the nearest that stayed, or 0.
    PictureStore merged = input;
    for (Colour& pixel : merged.pixels) {
        if (!std::binary_search(palette.begin(), palette.end(), pixel)) {
            Colour nearest = 0;
            for (const Colour colour : palette) {
                if (Score::squaredError(colour, pixel) < Score::squaredError(nearest, pixel)) {
                    nearest = colour;
                }
            }
            pixel = nearest;
        }
    }
    const size_t length = exactText(merged).size();
    ASSERT_GT(length, 0U);
    ASSERT_TRUE(exactText(input).empty());
    const Search::Encoding encoding = Search::encodeWithin(input, length, 1);
    EXPECT_LE(encoding.squaredError, squaredError(input, merged));
    const Search::Encoding reaching = Search::encodeReaching(input, squaredError(input, merged), 1);
    EXPECT_FALSE(reaching.text.empty());
}

// What the model's encoder spends on a picture's decisions, in bits: how
// far it narrowed its interval, before the digits that end a text.
double coderBits(const PictureStore& picture)
{
    RangeEncoder encoder(nullptr, 0);
    CandidateSlots slots;
    EXPECT_EQ(PictureModel::encodePixels(encoder, slots, picture, 0, pixelCount), pixelCount);
    return static_cast<double>(encoder.length) * std::log2(double{RangeCoder::base}) +
           std::log2(double{RangeCoder::initialRange} / encoder.range);
}

// The search counts bits with its own copy of the model's decisions; along
// the path it chose they must be what the encoder spends, but for the
// rounding of the coder's splits and of the search's table. The fastest
// effort takes its passes' pictures as they are, unpolished.
TEST(SearchWithin, TheBitsItCountsAreWhatTheEncoderSpends)
{
    int32_t counted = 0;
    for (const NamedPicture& named : pictures()) {
        for (const size_t budget : {40, 160, 310, 700}) {
            SCOPED_TRACE(named.name + " within " + std::to_string(budget));
            const Search::Encoding encoding = Search::encodeWithin(named.picture, budget, 1);
            if (encoding.bits == 0) {
                continue; // the blank or the exact picture: no pass chose it
            }
            ++counted;
            const double bits = static_cast<double>(encoding.bits) / BitCost::scale;
            const double spent = coderBits(encoding.picture);
            // Under 1 % over a whole picture, as each split the coder
            // rounds down costs a little and the other side gains a little.
            EXPECT_NEAR(spent, bits, bits / 100 + 1);
        }
    }
    EXPECT_GT(counted, 10);
}

TEST(SearchReaching, MeetsAnErrorItReachedWithinALength)
{
    for (const NamedPicture& named : pictures()) {
        SCOPED_TRACE(named.name);
        const Search::Encoding within = Search::encodeWithin(named.picture, 160, 2);
        const Search::Encoding reaching =
            Search::encodeReaching(named.picture, within.squaredError, 2);
        ASSERT_FALSE(reaching.text.empty());
        EXPECT_LE(reaching.squaredError, within.squaredError);
        expectConsistent(named.picture, reaching);
    }
}

// The length is searched, not only lambda: one character less and the
// search within that length falls short. Threads change nothing.
TEST(SearchReaching, OneCharacterLessFallsShort)
{
    for (const NamedPicture& named : pictures()) {
        SCOPED_TRACE(named.name);
        const int64_t target = Search::encodeWithin(named.picture, 64, 2).squaredError;
        const Search::Encoding reaching = Search::encodeReaching(named.picture, target, 2);
        ASSERT_FALSE(reaching.text.empty());
        EXPECT_LE(reaching.squaredError, target);
        if (reaching.text.size() > Search::shortestTextLength()) {
            EXPECT_GT(Search::encodeWithin(named.picture, reaching.text.size() - 1, 2).squaredError,
                      target);
        }
        EXPECT_EQ(Search::encodeReaching(named.picture, target, 2, 3).text, reaching.text);
    }
}

TEST(SearchReaching, EdgesOfTheTarget)
{
    // Anything the all-black picture meets takes the shortest text.
    const int64_t blackError = squaredError(icon(), PictureStore{});
    const Search::Encoding loose = Search::encodeReaching(icon(), blackError);
    EXPECT_EQ(loose.text.size(), Search::shortestTextLength());
    // No error at all: the exact text when the picture has one, else none.
    const Search::Encoding exact = Search::encodeReaching(icon(), 0);
    EXPECT_EQ(exact.squaredError, 0);
    EXPECT_EQ(exact.text.size(), exactText(icon()).size());
    EXPECT_EQ(exactText(manyColourNoise()), "");
    EXPECT_TRUE(Search::encodeReaching(manyColourNoise(), 0).text.empty());
    EXPECT_TRUE(Search::encodeReaching(colourRuns(94), 0).text.empty());
}

TEST(SearchReaching, WhenNothingReachesTheClosestIsGiven)
{
    const PictureStore noisy = manyColourNoise();
    // 60 dB, and a target so high that only the picture itself, which has
    // no text, would meet it: either way the closest is what the search came
    // to, far nearer than the blank picture.
    for (const double decibels : {60.0, 1000.0}) {
        SCOPED_TRACE(decibels);
        const Search::Encoding encoding =
            Search::encodeReaching(noisy, Search::squaredErrorFor(decibels), 1);
        EXPECT_TRUE(encoding.text.empty());
        EXPECT_GT(encoding.closestLength, Search::shortestTextLength());
        EXPECT_GT(encoding.closestSquaredError, Search::squaredErrorFor(decibels));
        EXPECT_GT(Search::psnr(encoding.closestSquaredError),
                  Search::psnr(squaredError(noisy, PictureStore{})) + 10)
            << "closest " << Search::psnr(encoding.closestSquaredError) << " dB";
    }
    // A target met leaves them 0.
    const PictureStore gradient = gradientPicture();
    const Search::Encoding met =
        Search::encodeReaching(gradient, squaredError(gradient, PictureStore{}), 1);
    EXPECT_EQ(met.closestLength, 0U);
}

TEST(Quality, DecibelsAndSquaredErrorsAgree)
{
    EXPECT_TRUE(std::isinf(Search::psnr(0)));
    // One channel off by 255 in the whole picture: 10 log10(3072).
    EXPECT_NEAR(Search::psnr(int64_t{255} * 255), 34.874, 0.001);
    for (const int64_t error : {int64_t{1}, int64_t{1000}, int64_t{123'456'789}}) {
        const int64_t back = Search::squaredErrorFor(Search::psnr(error));
        EXPECT_LE(std::llabs(back - error), 1) << error;
    }
    EXPECT_EQ(Search::squaredErrorFor(200.0), 0);
}

} // namespace
