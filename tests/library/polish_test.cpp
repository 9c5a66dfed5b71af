#include "palette.h"
#include "polish.h"
#include "search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

using PictureModel::channel;
using PictureModel::colourOf;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

int64_t errorBetween(const PictureStore& a, const PictureStore& b)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < pixelCount; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            const int64_t d = channel(a.pixels[i], c) - channel(b.pixels[i], c);
            sum += d * d;
        }
    }
    return sum;
}

size_t exactLength(const PictureStore& picture)
{
    RangeEncoder counter{nullptr, 0};
    CandidateSlots slots;
    return PictureModel::encodePicture(counter, slots, picture) == pixelCount ? counter.length : 0;
}

template <typename Pixel> PictureStore pictureOf(Pixel pixel)
{
    PictureStore picture;
    for (int32_t i = 0; i < pixelCount; ++i) {
        picture.pixels[i] = pixel(i % pictureWidth, i / pictureWidth);
    }
    return picture;
}

// Two halves, each a colour with a little noise around it.
PictureStore noisyHalves()
{
    std::mt19937 random(3);
    return pictureOf([&random](int32_t x, int32_t) {
        const int32_t base = x < 16 ? 60 : 190;
        const auto jitter = [&random] { return static_cast<int32_t>(random() % 21) - 10; };
        return colourOf(base + jitter(), 100 + jitter(), 255 - base + jitter());
    });
}

// The halves in flat colours some way off their means.
PictureStore flatHalves()
{
    return pictureOf(
        [](int32_t x, int32_t) { return x < 16 ? colourOf(80, 90, 180) : colourOf(170, 120, 80); });
}

PictureStore gradient()
{
    return pictureOf([](int32_t x, int32_t y) { return colourOf(8 * x, 8 * y, 128); });
}

TEST(Polish, NeverWorseAlwaysWithinAndConsistent)
{
    struct Case {
        std::string name;
        PictureStore input;
        PictureStore start;
    };
    const std::vector<Case> cases = {
        {"halves", noisyHalves(), flatHalves()},
        {"gradient from halves", gradient(), flatHalves()},
        {"gradient from black", gradient(), PictureStore{}},
    };
    for (const Case& c : cases) {
        const size_t length = exactLength(c.start);
        for (const size_t room : {size_t{0}, size_t{3}, size_t{40}}) {
            for (const bool runEnds : {false, true}) {
                SCOPED_TRACE(c.name + ", room " + std::to_string(room) +
                             (runEnds ? ", run ends" : ""));
                const Polish::Polished polished =
                    Polish::polish(c.input, c.start, length, length + room, runEnds);
                EXPECT_LE(polished.squaredError, errorBetween(c.input, c.start));
                EXPECT_EQ(polished.squaredError, errorBetween(c.input, polished.picture));
                EXPECT_EQ(polished.length, exactLength(polished.picture));
                EXPECT_LE(polished.length, length + room);
            }
        }
    }
}

TEST(Polish, ColoursMoveToTheMeanOfTheirPixels)
{
    const PictureStore input = noisyHalves();
    // Where the flat halves' colours go: the rounded mean of each half.
    int64_t sums[2][3] = {};
    for (int32_t i = 0; i < pixelCount; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            sums[i % pictureWidth < 16 ? 0 : 1][c] += channel(input.pixels[i], c);
        }
    }
    const int64_t half = pixelCount / 2;
    const auto mean = [&](int32_t side) {
        return colourOf(static_cast<int32_t>((sums[side][0] + half / 2) / half),
                        static_cast<int32_t>((sums[side][1] + half / 2) / half),
                        static_cast<int32_t>((sums[side][2] + half / 2) / half));
    };
    const PictureStore means =
        pictureOf([&](int32_t x, int32_t) { return x < 16 ? mean(0) : mean(1); });
    const size_t length = exactLength(flatHalves());
    // The mean step costs nothing when the range's rounding keeps the length;
    // room for one digit more keeps the check from resting on that.
    const Polish::Polished polished =
        Polish::polish(input, flatHalves(), length, length + 1, false);
    EXPECT_LE(polished.squaredError, errorBetween(input, means));
    EXPECT_LT(errorBetween(input, means), errorBetween(input, flatHalves()) / 4);
}

TEST(Polish, SpareRoomIsSpentOnPixels)
{
    // Every pixel of the gradient is nearer one of the halves' colours or 0
    // than it is now, or as near; room lets the nearest ones take them.
    const PictureStore start = flatHalves();
    const size_t length = exactLength(start);
    const Polish::Polished tight = Polish::polish(gradient(), start, length, length, false);
    const Polish::Polished roomy = Polish::polish(gradient(), start, length, length + 30, false);
    EXPECT_LT(roomy.squaredError, tight.squaredError);
    EXPECT_GT(roomy.length, tight.length);
}

TEST(Polish, RunEndsMoveAnEdge)
{
    // Two flat halves whose edge lies two columns off the input's: a pixel
    // that leaves its run alone costs more than the text has room for, a
    // column of them at the run's end costs nothing.
    const auto halves = [](int32_t edge) {
        return pictureOf([edge](int32_t x, int32_t) {
            return x < edge ? colourOf(200, 40, 40) : colourOf(40, 40, 200);
        });
    };
    const PictureStore input = halves(18);
    const PictureStore start = halves(16);
    const size_t length = exactLength(start);
    ASSERT_EQ(exactLength(input), length);
    const Polish::Polished single = Polish::polish(input, start, length, length, false);
    const Polish::Polished runs = Polish::polish(input, start, length, length, true);
    EXPECT_GT(single.squaredError, 0);
    EXPECT_EQ(runs.squaredError, 0);
    EXPECT_TRUE(runs.picture == input);
}

TEST(Polish, RoomLeftGivesNewColours)
{
    // A grey field with small squares of colours far from grey and from 0:
    // no colour in the grey start brings a square's pixels nearer, so only
    // new colours can. Each text has room for its target picture exactly.
    constexpr Colour grey = colourOf(128, 128, 128);
    const auto squares = [](const std::vector<std::pair<int32_t, Colour>>& corners,
                            bool noisy = false) {
        return pictureOf([=](int32_t x, int32_t y) {
            for (const auto& [at, colour] : corners) {
                const int32_t dx = x - at % pictureWidth;
                const int32_t dy = y - at / pictureWidth;
                if (dx >= 0 && dx < 2 && dy >= 0 && dy < 2) {
                    // Noise in the low bit of the first channel.
                    return noisy ? colour ^ ((dx + dy) & 1) : colour;
                }
            }
            return grey;
        });
    };
    const Colour red = colourOf(200, 40, 40);
    const Colour blue = colourOf(30, 60, 220);
    struct Case {
        std::string name;
        PictureStore input;
        PictureStore target;
    };
    const std::vector<Case> cases = {
        {"one square", squares({{300, red}}), squares({{300, red}})},
        // Room for one new colour, which the square's pixels share.
        {"near colours share one", squares({{300, red}}, true), squares({{300, red}})},
        {"two squares", squares({{300, red}, {700, blue}}), squares({{300, red}, {700, blue}})},
    };
    const PictureStore start = pictureOf([](int32_t, int32_t) { return grey; });
    const size_t length = exactLength(start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t reachable = errorBetween(c.input, c.target);
        ASSERT_LT(reachable, errorBetween(c.input, start));
        const size_t maxLength = exactLength(c.target);
        const Polish::Polished polished = Polish::polish(c.input, start, length, maxLength, false);
        EXPECT_LE(polished.squaredError, reachable);
        EXPECT_LE(polished.length, maxLength);
    }
}

TEST(Polish, FinalistsGiveTheBestPolished)
{
    const PictureStore input = noisyHalves();
    const PictureStore black;
    const size_t blackLength = exactLength(black);
    const size_t halvesLength = exactLength(flatHalves());
    Polish::Finalists finalists(false);
    finalists.offer(black, blackLength, errorBetween(input, black));
    finalists.offer(flatHalves(), halvesLength, errorBetween(input, flatHalves()));
    finalists.offer(black, blackLength, errorBetween(input, black)); // a repeat changes nothing
    const Polish::Polished best = finalists.best(input, halvesLength + 1);
    const Polish::Polished fromHalves =
        Polish::polish(input, flatHalves(), halvesLength, halvesLength + 1, false);
    const Polish::Polished fromBlack =
        Polish::polish(input, black, blackLength, halvesLength + 1, false);
    EXPECT_EQ(best.squaredError, std::min(fromHalves.squaredError, fromBlack.squaredError));
}

// Noise over 94 colours: one more than a palette holds.
PictureStore noiseOf94()
{
    std::mt19937 random(11);
    std::vector<Colour> colours;
    colours.reserve(94);
    for (int32_t k = 0; k < 94; ++k) {
        colours.push_back(static_cast<Colour>(random() & 0xFFFFFF) | 1);
    }
    PictureStore picture;
    for (int32_t i = 0; i < pixelCount; ++i) {
        // Each colour once at least, then at random.
        picture.pixels[i] = colours[i < 94 ? i : random() % 94];
    }
    return picture;
}

TEST(MergedPalette, TheRarestGoesIntoItsNearest)
{
    const PictureStore input = noiseOf94();
    const std::set<Colour> all(input.pixels.begin(), input.pixels.end());
    ASSERT_EQ(all.size(), 94U);
    EXPECT_EQ(Palette::merged(input, 100), std::vector<Colour>(all.begin(), all.end()));
    const std::vector<Colour> merged = Palette::merged(input, 93);
    ASSERT_EQ(merged.size(), 93U);
    EXPECT_TRUE(std::is_sorted(merged.begin(), merged.end()));
    // What went is one of the rarest.
    std::vector<Colour> gone;
    std::set_difference(all.begin(), all.end(), merged.begin(), merged.end(),
                        std::back_inserter(gone));
    ASSERT_EQ(gone.size(), 1U);
    const auto count = [&input](Colour colour) {
        return std::count(input.pixels.begin(), input.pixels.end(), colour);
    };
    for (const Colour colour : all) {
        EXPECT_LE(count(gone[0]), count(colour));
    }
    EXPECT_EQ(Palette::merged(input, 1).size(), 1U);
}

int32_t colourError(Colour a, Colour b)
{
    int32_t sum = 0;
    for (int32_t c = 0; c < 3; ++c) {
        sum += (channel(a, c) - channel(b, c)) * (channel(a, c) - channel(b, c));
    }
    return sum;
}

// The picture the merged palette makes exactly: each pixel of a colour that
// went takes the nearest that stayed, or 0.
PictureStore mergedPicture(const PictureStore& input, const std::vector<Colour>& palette)
{
    PictureStore picture = input;
    for (Colour& pixel : picture.pixels) {
        if (!std::binary_search(palette.begin(), palette.end(), pixel)) {
            Colour nearest = 0;
            for (const Colour colour : palette) {
                if (colourError(colour, pixel) < colourError(nearest, pixel)) {
                    nearest = colour;
                }
            }
            pixel = nearest;
        }
    }
    return picture;
}

TEST(MergedPalette, AFewColoursTooManyComeCloseGivenRoom)
{
    const PictureStore input = noiseOf94();
    const PictureStore merged = mergedPicture(input, Palette::merged(input, 93));
    const size_t length = exactLength(merged);
    ASSERT_GT(length, 0U);
    const Search::Encoding encoding = Search::encodeWithin(input, length, 1);
    EXPECT_LE(encoding.squaredError, errorBetween(input, merged));
    const Search::Encoding reaching = Search::encodeReaching(input, errorBetween(input, merged), 1);
    EXPECT_FALSE(reaching.text.empty());
}

TEST(SearchReaching, WhenNothingReachesTheClosestIsGiven)
{
    // Noise of 1,024 colours never comes back exact.
    std::mt19937 random(5);
    PictureStore noise;
    for (Colour& pixel : noise.pixels) {
        pixel = static_cast<Colour>(random() & 0xFFFFFF);
    }
    const Search::Encoding encoding = Search::encodeReaching(noise, Search::squaredErrorFor(60), 1);
    EXPECT_TRUE(encoding.text.empty());
    EXPECT_GT(encoding.closestLength, Search::shortestTextLength());
    EXPECT_GT(encoding.closestSquaredError, Search::squaredErrorFor(60));
    EXPECT_LT(encoding.closestSquaredError, errorBetween(noise, PictureStore{}));
    // A target met leaves them 0.
    const Search::Encoding met =
        Search::encodeReaching(gradient(), errorBetween(gradient(), {}), 1);
    EXPECT_EQ(met.closestLength, 0U);
}

TEST(SearchWithin, MoreEffortThanTheDefaultIsNeverWorse)
{
    // Two budgets, a picture each: from the default up, each effort weighs
    // what the one below found.
    const std::vector<std::pair<size_t, PictureStore>> cases = {{32, gradient()},
                                                                {64, noisyHalves()}};
    for (const auto& [budget, input] : cases) {
        int64_t lower = errorBetween(input, PictureStore{});
        for (int32_t effort = Search::defaultEffort; effort <= Search::maxEffort; ++effort) {
            SCOPED_TRACE("within " + std::to_string(budget) + " at effort " +
                         std::to_string(effort));
            const Search::Encoding encoding = Search::encodeWithin(input, budget, effort);
            EXPECT_LE(encoding.squaredError, lower);
            lower = encoding.squaredError;
        }
    }
}

} // namespace
