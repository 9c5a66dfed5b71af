/*
 * Runs the search over a fixed set of generated pictures and checks its answers against values
 * worked out separately. The generators build the pictures, pictures() keeps them in one table,
 * and the tests walk that table with a length budget or an error target. expectConsistent then
 * decodes the returned text again and recomputes the error and the colour count, so an encoding is
 * not taken at its word. The all-black picture serves as the yardstick at the low end, and
 * exactText tells which pictures have an exact text at all.
 */
#include "search.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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
        // Multiplying before dividing spreads count + 1 runs evenly over the 1,024 pixels. With
        // 93, pixel 10 gives 940 / 1024 = 0 and pixel 11 gives 1034 / 1024 = 1, so the first 11
        // pixels are 0 and the next run starts there.
        const int32_t index = (y * pictureWidth + x) * (count + 1) / pixelCount;
        return index == 0 ? 0 : (index * 0x2F1A3 + 0x10101) % 0xFFFFFF;
    });
}

// A disc in 32 shades on white with a dark outline, like an icon.
PictureStore icon()
{
    return pictureOf([](int32_t x, int32_t y) {
        // Doubled coordinates put the centre between columns 15 and 16 without fractions: x = 15
        // gives -1 and x = 16 gives 1. The radii below are doubled too, so 26 means 13 pixels.
        const int32_t dx = 2 * x - 31;
        const int32_t dy = 2 * y - 31;
        const int32_t r = dx * dx + dy * dy;
        if (r > 26 * 26) {
            return colourOf(255, 255, 255);
        }
        if (r > 22 * 22) {
            return colourOf(40, 50, 90);
        }
        // Integer division gives each block of 4 by 8 pixels one flat shade, which keeps the
        // colours few enough for an exact text. Pixel (13, 17) gets 60 + 48 = 108, 120 + 32 = 152
        // and 200 - 36 = 164.
        return colourOf(60 + 16 * (x / 4), 120 + 16 * (y / 8), 200 - 12 * (x / 4));
    });
}

PictureStore noise()
{
    // The fixed seed makes every call return the same picture; SameInputSameText calls this twice
    // and depends on it.
    std::mt19937 random(7);
    PictureStore picture;
    for (Colour& pixel : picture.pixels) {
        pixel = static_cast<Colour>(random() & 0xFFFFFF);
    }
    return picture;
}

const std::vector<NamedPicture>& pictures()
{
    // Built once, on the first call. 93 colours besides 0 is the most the model holds, so the two
    // colour runs sit on either side of that limit.
    static const std::vector<NamedPicture> all = {
        {"black", PictureStore{}},
        {"white", pictureOf([](int32_t, int32_t) { return colourOf(255, 255, 255); })},
        {"gradient", pictureOf([](int32_t x, int32_t y) { return colourOf(8 * x, 8 * y, 128); })},
        {"93 colours", colourRuns(93)},
        {"94 colours", colourRuns(94)},
        {"icon", icon()},
        {"noise", noise()},
    };
    return all;
}

void expectConsistent(const PictureStore& input, const Search::Encoding& encoding)
{
    // The text must decode to the very picture the encoding carries, not just to something close
    // to the input.
    PictureStore decoded;
    const PictureModel::TextCheck check =
        PictureModel::decodeCheckedText(encoding.text.data(), encoding.text.size(), decoded);
    EXPECT_EQ(check.fault, PictureModel::TextFault::none) << "at " << check.where;
    EXPECT_TRUE(decoded == encoding.picture);
    EXPECT_EQ(encoding.squaredError, squaredError(input, encoding.picture));
    // A set keeps one of each pixel value, so 0 counts as a colour too where it occurs.
    const std::set<Colour> colours(encoding.picture.pixels.begin(), encoding.picture.pixels.end());
    EXPECT_EQ(encoding.colours, static_cast<int32_t>(colours.size()));
}

TEST(SearchWithin, FitsDecodesAndCountsAtEveryBudget)
{
    const size_t shortest = Search::shortestTextLength();
    // The first two budgets test the lower edge, where an off-by-one in the length would show.
    const size_t budgets[] = {shortest, shortest + 1, 32, 40, 160, 310, 2000};
    for (const NamedPicture& named : pictures()) {
        // The sum of all squared channels, as black is 0 in each. For the white picture it is 3072
        // * 255 * 255 = 199,756,800.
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
    // Ties the limit to a real text: the all-black picture is what can still be written at the
    // shortest length.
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
        // No exact text, so there is no length to ask for. The count checked at the end keeps the
        // test from passing by skipping more pictures than expected.
        if (length == 0) {
            continue;
        }
        ++exactPictures;
        SCOPED_TRACE(named.name);
        const Search::Encoding encoding = Search::encodeWithin(named.picture, length);
        EXPECT_EQ(encoding.squaredError, 0);
        // The budget is the exact length itself, so this also rules out a shorter text.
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
    // 30 dB is a squared error of 199,756,800 / 1000, so the larger text must stay below about
    // 199,757.
    EXPECT_GT(Search::psnr(large.squaredError), 30.0);
}

TEST(SearchWithin, SameInputSameText)
{
    const Search::Encoding first = Search::encodeWithin(noise(), 160);
    const Search::Encoding second = Search::encodeWithin(noise(), 160);
    EXPECT_EQ(first.text, second.text);
}

TEST(SearchReaching, MeetsAnErrorItReachedWithinALength)
{
    for (const NamedPicture& named : pictures()) {
        SCOPED_TRACE(named.name);
        // Taking the target from a finished search proves that it can be met, so an empty text
        // below is a failure.
        const Search::Encoding within = Search::encodeWithin(named.picture, 160, 2);
        const Search::Encoding reaching =
            Search::encodeReaching(named.picture, within.squaredError, 2);
        // An assertion, since an empty text leaves nothing to decode in the checks that follow.
        ASSERT_FALSE(reaching.text.empty());
        EXPECT_LE(reaching.squaredError, within.squaredError);
        expectConsistent(named.picture, reaching);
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
    EXPECT_EQ(exactText(noise()), "");
    EXPECT_TRUE(Search::encodeReaching(noise(), 0).text.empty());
    EXPECT_TRUE(Search::encodeReaching(colourRuns(94), 0).text.empty());
}

TEST(Quality, DecibelsAndSquaredErrorsAgree)
{
    EXPECT_TRUE(std::isinf(Search::psnr(0)));
    // One channel off by 255 in the whole picture: 10 log10(3072).
    EXPECT_NEAR(Search::psnr(int64_t{255} * 255), 34.874, 0.001);
    // The way through decibels and back goes through floating point, hence the tolerance of 1.
    for (const int64_t error : {int64_t{1}, int64_t{1000}, int64_t{123'456'789}}) {
        const int64_t back = Search::squaredErrorFor(Search::psnr(error));
        EXPECT_LE(std::llabs(back - error), 1) << error;
    }
    // An error of 1 is already about 83 dB, so 200 dB asks for far less than 1 and rounds to 0.
    EXPECT_EQ(Search::squaredErrorFor(200.0), 0);
}

} // namespace
