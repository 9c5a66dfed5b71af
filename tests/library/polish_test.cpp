#include "polish.h"
#include "polish_beside.h"
#include "polish_team.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace picturetext;

namespace {

using PictureModel::channel;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// The halves in flat colours some way off their means.
PictureStore flatHalves()
{
    return pictureOf(
        [](int32_t x, int32_t) { return x < 16 ? colourOf(80, 90, 180) : colourOf(170, 120, 80); });
}

// Inputs and the pictures a polish starts from: a close start, a far one.
struct StartingPoint {
    std::string name;
    PictureStore input;
    PictureStore start;
};
std::vector<StartingPoint> startingPoints()
{
    return {
        {"halves", noisyHalves(), flatHalves()},
        {"gradient from halves", gradientPicture(), flatHalves()},
        {"gradient from black", gradientPicture(), PictureStore{}},
    };
}

TEST(Polish, NeverWorseAlwaysWithinAndConsistent)
{
    for (const StartingPoint& c : startingPoints()) {
        const size_t length = exactText(c.start).size();
        for (const size_t room : {size_t{0}, size_t{3}, size_t{40}}) {
            for (const bool runEnds : {false, true}) {
                SCOPED_TRACE(c.name + ", room " + std::to_string(room) +
                             (runEnds ? ", run ends" : ""));
                const Polish::Polished polished =
                    Polish::polish(c.input, c.start, length, length + room, runEnds);
                EXPECT_LE(polished.squaredError, squaredError(c.input, c.start));
                EXPECT_EQ(polished.squaredError, squaredError(c.input, polished.picture));
                EXPECT_EQ(polished.length, exactText(polished.picture).size());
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
    const size_t length = exactText(flatHalves()).size();
    // The mean step costs nothing when the range's rounding keeps the length;
    // room for one digit more keeps the check from resting on that.
    const Polish::Polished polished =
        Polish::polish(input, flatHalves(), length, length + 1, false);
    EXPECT_LE(polished.squaredError, squaredError(input, means));
    EXPECT_LT(squaredError(input, means), squaredError(input, flatHalves()) / 4);
}

TEST(Polish, SpareRoomIsSpentOnPixels)
{
    // Every pixel of the gradient is nearer one of the halves' colours or 0
    // than it is now, or as near; room lets the nearest ones take them.
    const PictureStore start = flatHalves();
    const size_t length = exactText(start).size();
    const Polish::Polished tight = Polish::polish(gradientPicture(), start, length, length, false);
    const Polish::Polished roomy =
        Polish::polish(gradientPicture(), start, length, length + 30, false);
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
    const size_t length = exactText(start).size();
    ASSERT_EQ(exactText(input).size(), length);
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
    const size_t length = exactText(start).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t reachable = squaredError(c.input, c.target);
        ASSERT_LT(reachable, squaredError(c.input, start));
        const size_t maxLength = exactText(c.target).size();
        const Polish::Polished polished = Polish::polish(c.input, start, length, maxLength, false);
        EXPECT_LE(polished.squaredError, reachable);
        EXPECT_LE(polished.length, maxLength);
    }
}

TEST(Polish, FinalistsGiveTheBestPolished)
{
    const PictureStore input = noisyHalves();
    const PictureStore black;
    const size_t blackLength = exactText(black).size();
    const size_t halvesLength = exactText(flatHalves()).size();
    Polish::Finalists finalists(false);
    finalists.offer(black, blackLength, squaredError(input, black));
    finalists.offer(flatHalves(), halvesLength, squaredError(input, flatHalves()));
    finalists.offer(black, blackLength, squaredError(input, black)); // a repeat changes nothing
    ASSERT_EQ(finalists.size(), 2U);
    std::vector<Polish::Polished> each;
    for (size_t k = 0; k < finalists.size(); ++k) {
        each.push_back(finalists.polished(k, input, halvesLength + 1));
    }
    const Polish::Polished& best = each[Polish::Finalists::best(each)];
    const Polish::Polished fromHalves =
        Polish::polish(input, flatHalves(), halvesLength, halvesLength + 1, false);
    const Polish::Polished fromBlack =
        Polish::polish(input, black, blackLength, halvesLength + 1, false);
    EXPECT_EQ(best.squaredError, std::min(fromHalves.squaredError, fromBlack.squaredError));
}

// Helpers try the polish's moves ahead of it, each on the picture as it
// stood, and may come before the polish starts or once it is under way:
// whoever helps, the polish keeps what it keeps alone.
TEST(PolishTeam, HelpersChangeNothing)
{
    for (const StartingPoint& c : startingPoints()) {
        const size_t length = exactText(c.start).size();
        for (const size_t room : {size_t{3}, size_t{40}}) {
            for (const bool runEnds : {false, true}) {
                const Polish::Polished alone =
                    Polish::polish(c.input, c.start, length, length + room, runEnds);
                for (const int32_t helpers : {1, 3}) {
                    for (const bool late : {false, true}) {
                        SCOPED_TRACE(c.name + ", room " + std::to_string(room) +
                                     (runEnds ? ", run ends, " : ", ") + std::to_string(helpers) +
                                     (late ? " helpers coming late" : " helpers"));
                        Polish::Team team;
                        std::vector<std::thread> helping;
                        const auto start = [&] {
                            for (int32_t h = 0; h < helpers; ++h) {
                                helping.emplace_back([&team] { team.help(); });
                            }
                        };
                        if (!late) {
                            start();
                        }
                        Polish::Polished together{};
                        std::thread polishing([&] {
                            together = Polish::polish(c.input, c.start, length, length + room,
                                                      runEnds, nullptr, &team);
                        });
                        if (late) {
                            start();
                        }
                        polishing.join();
                        team.close();
                        for (std::thread& helper : helping) {
                            helper.join();
                        }
                        EXPECT_TRUE(together.picture == alone.picture);
                        EXPECT_EQ(together.length, alone.length);
                        EXPECT_EQ(together.squaredError, alone.squaredError);
                    }
                }
            }
        }
    }
}

// Whether the search ends before the polish beside it starts or not, what it
// hands back for the last best wanted is that best's own polish, and
// nothing for one it gave up before starting.
TEST(PolishBeside, GivesTheLastBestWantedItsOwnPolish)
{
    const PictureStore input = noisyHalves();
    const auto candidate = [&](const PictureStore& picture) {
        return Search::Candidate{picture, exactText(picture).size(), squaredError(input, picture),
                                 0};
    };
    const Search::Candidate first = candidate(PictureStore{});
    const Search::Candidate better = candidate(flatHalves());
    const size_t maxLength = better.length + 40;
    const Polish::Polished expected =
        Polish::polish(input, better.picture, better.length, maxLength, false);
    for (const bool besideTheSearch : {true, false}) {
        SCOPED_TRACE(besideTheSearch ? "beside the search" : "after the search");
        Search::PolishBeside beside(input, maxLength, false, first);
        std::thread polishing;
        if (besideTheSearch) {
            polishing = std::thread([&] { beside.serve(); });
        }
        beside.want(better);
        beside.want(better); // the same best again changes nothing
        beside.searched();
        if (besideTheSearch) {
            // The search's thread helps until the polish ends.
            beside.help();
            polishing.join();
        } else {
            beside.serve();
            EXPECT_EQ(beside.find(first), nullptr);
        }
        const Polish::Polished* made = beside.find(better);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->picture == expected.picture);
        EXPECT_EQ(made->length, expected.length);
        EXPECT_EQ(made->squaredError, expected.squaredError);
    }
}

} // namespace
