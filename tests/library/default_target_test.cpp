// What an encode gives with no target, and what it says it came closest to
// when a target is past any text.
#include "picturetext/picturetext.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace picturetext;

struct Encoded {
    int status;
    std::string text;
    picturetext_result result;
};

Encoded encode(const PictureStore& picture, double minPsnr)
{
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    PictureModel::rgbOf(picture, rgb);
    picturetext_options options;
    picturetext_default_options(&options);
    options.min_psnr = minPsnr;
    options.effort = 1;
    Encoded out{};
    out.text.resize(PICTURETEXT_MAX_TEXT_LENGTH + 1);
    out.status = picturetext_encode(rgb, &options, out.text.data(), out.text.size(), &out.result);
    out.text.resize(out.status == PICTURETEXT_OK ? out.result.length : 0);
    return out;
}

// With no target the text is the exact one when that has at most the
// program's 310 characters, and otherwise the closest within 310: never a
// longer exact one.
TEST(DefaultTarget, ExactWithin310ElseTheClosestWithin310)
{
    struct Case {
        const char* name;
        PictureStore picture;
    };
    // Exact texts of 279, 290, 633 and 1,546 characters.
    const Case cases[] = {
        {"two colours in stripes", manyColours(2)},
        {"noise of two colours", noise(3, 2)},
        {"noise of 10 colours", noise(3, 10)},
        {"noise of 93 colours", noise(3, 93)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string exact = exactText(c.picture);
        ASSERT_FALSE(exact.empty());
        const Encoded encoded = encode(c.picture, 0);
        ASSERT_EQ(encoded.status, PICTURETEXT_OK);
        if (exact.size() <= 310) {
            EXPECT_EQ(encoded.text, exact);
            EXPECT_TRUE(std::isinf(encoded.result.psnr));
        } else {
            EXPECT_LE(encoded.text.size(), 310u);
            EXPECT_FALSE(std::isinf(encoded.result.psnr));
        }
    }
}

// A target past what any text reaches reports the best picture found, the
// exact one where there is one, whatever the target: never the blank
// picture, nor one worse than a text within the program's 310 characters.
TEST(DefaultTarget, AnUnreachableTargetReportsTheBestFound)
{
    struct Case {
        const char* name;
        PictureStore picture;
    };
    const Case cases[] = {
        {"noise of 93 colours, which has an exact text", noise(3, 93)},
        {"a gradient, which has none", gradientPicture()},
    };
    const double targets[] = {83, 100, 1000, std::numeric_limits<double>::infinity(), 1e308};
    for (const Case& c : cases) {
        const std::string exact = exactText(c.picture);
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        PictureModel::rgbOf(c.picture, rgb);
        double within310 = 0;
        char text[311];
        ASSERT_EQ(picturetext_encode_plain(rgb, 310, 0, 0, 1, 0, text, sizeof text, nullptr,
                                           &within310, nullptr, nullptr),
                  PICTURETEXT_OK);
        for (const double target : targets) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(target) + " dB");
            const Encoded encoded = encode(c.picture, target);
            if (!exact.empty()) {
                EXPECT_EQ(encoded.status, PICTURETEXT_OK);
                EXPECT_EQ(encoded.text, exact);
                continue;
            }
            EXPECT_EQ(encoded.status, PICTURETEXT_NOT_REACHED);
            EXPECT_GE(encoded.result.psnr, within310);
            EXPECT_GT(encoded.result.length, 310u);
        }
    }
}

} // namespace
