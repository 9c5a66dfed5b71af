// The picture a text declaring clear black encodes: alpha recovered from the
// picture over black and over white, the mostly clear black, the rest their
// own colours and never black.
#include "picturetext/picturetext.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Row {
    const char* name;
    std::array<int, 3> colour;
    int alpha;
    std::array<int, 3> expected;
};

// Over a background as a fit flattens it, rounded.
int over(int colour, int alpha, int background)
{
    return (colour * alpha + background * (255 - alpha) + 127) / 255;
}

TEST(ClearBlack, KeepsColoursAndClearsWhatIsMostlyClear)
{
    const Row rows[] = {
        {"clear", {200, 100, 50}, 0, {0, 0, 0}},
        {"mostly clear", {200, 100, 50}, 100, {0, 0, 0}},
        {"half opaque, its own colour", {200, 100, 50}, 128, {200, 100, 50}},
        {"mostly opaque, not flattened", {40, 220, 0}, 191, {40, 220, 0}},
        {"opaque", {12, 34, 56}, 255, {12, 34, 56}},
        {"opaque black, no longer black", {0, 0, 0}, 255, {0, 0, 1}},
        {"mostly opaque black", {0, 0, 0}, 200, {0, 0, 1}},
        {"opaque white", {255, 255, 255}, 255, {255, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char black[PICTURETEXT_RGB_BYTES];
        unsigned char white[PICTURETEXT_RGB_BYTES];
        for (int i = 0; i < PICTURETEXT_RGB_BYTES; ++i) {
            black[i] = static_cast<unsigned char>(over(row.colour[i % 3], row.alpha, 0));
            white[i] = static_cast<unsigned char>(over(row.colour[i % 3], row.alpha, 255));
        }
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        ASSERT_EQ(picturetext_clear_black(black, white, rgb), PICTURETEXT_OK);
        for (int i = 0; i < PICTURETEXT_RGB_BYTES; ++i) {
            // Rounding twice may move a channel by one.
            ASSERT_NEAR(rgb[i], row.expected[i % 3], 1) << "byte " << i;
        }
        if (row.expected == std::array<int, 3>{0, 0, 0}) {
            EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
        } else {
            EXPECT_NE(rgb[0] + rgb[1] + rgb[2], 0);
        }
    }
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    EXPECT_EQ(picturetext_clear_black(nullptr, rgb, rgb), PICTURETEXT_BAD_ARGUMENT);
}

} // namespace
