#include "palette.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

using namespace picturetext;

namespace {

using PictureModel::colourOf;
using PictureModel::pixelCount;

// A picture of `colours`, the first on every pixel but one each for the
// rest.
PictureStore mostlyFirst(const std::vector<Colour>& colours)
{
    PictureStore picture;
    picture.pixels.fill(colours[0]);
    for (size_t k = 1; k < colours.size(); ++k) {
        picture.pixels[k * 7] = colours[k];
    }
    return picture;
}

// Clusters with room for every colour keep them all, however rare and
// however close: a box of two colours one step apart still has error.
TEST(ClusterPalette, RoomForEveryColourKeepsThemAll)
{
    const struct {
        const char* name;
        std::vector<Colour> colours; // ascending, without 0
    } cases[] = {
        {"one step apart, one pixel against the rest", {colourOf(9, 9, 9), colourOf(9, 9, 10)}},
        {"one step apart in each channel",
         {colourOf(1, 0, 0), colourOf(2, 0, 0), colourOf(2, 1, 0), colourOf(2, 1, 1)}},
        {"far apart", {colourOf(0, 0, 255), colourOf(0, 255, 0), colourOf(255, 0, 0)}},
    };
    for (const auto& each : cases) {
        const PictureStore input = mostlyFirst(each.colours);
        std::vector<Colour> expected = each.colours;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Palette::cluster(input, static_cast<int32_t>(each.colours.size())), expected)
            << each.name;
        EXPECT_EQ(Palette::cluster(input, Palette::maxSize), expected) << each.name;
    }
}

// Noise over 94 colours, one more than a palette holds: the rarest goes
// into its nearest, and with room for all nothing goes.
TEST(MergedPalette, TheRarestGoesIntoItsNearest)
{
    const PictureStore input = noise(11, 94);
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

} // namespace

// Each pixel's index names its own colour, among colours listed once each in
// ascending order, whatever the colours' bits and wherever they repeat.
TEST(IndexColours, EveryPixelFindsItsColour)
{
    PictureStore picture;
    const std::vector<Colour> colours = {0xFFFFFF, 0, 0x010000, 0x000001, 0x800000, 0x0000FF};
    for (int32_t i = 0; i < pixelCount; ++i) {
        picture.pixels[i] = colours[(i * 5 + i / 7) % colours.size()];
    }
    const Palette::ColourIndex index = Palette::indexColours(picture);
    std::vector<Colour> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(index.colours, sorted);
    for (int32_t i = 0; i < pixelCount; ++i) {
        ASSERT_EQ(index.colours[index.of[i]], picture.pixels[i]) << "pixel " << i;
    }
}
