// The one conversion to sRGB that the readers and the page run: against
// known colours, against lcms2 driven directly, and through the readers on
// tagged and CMYK files made here by libvips.
#include "colour_profile.h"
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <vips/vips.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number length = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &length));
    Bytes bytes(length);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &length));
    cmsCloseProfile(profile);
    return bytes;
}

// sRGB's tone curve, as Display P3 has it.
cmsToneCurve* srgbCurve()
{
    const cmsFloat64Number parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// Display P3: P3's primaries, D65 white, sRGB's tone curve.
Bytes displayP3()
{
    cmsCIExyY white{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsToneCurve* curve = srgbCurve();
    cmsToneCurve* curves[] = {curve, curve, curve};
    Bytes bytes = profileBytes(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// Grey of gamma 1.8: far enough from sRGB's curve that a grey moves.
Bytes grey18()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    Bytes bytes = profileBytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// `pixels` of `stride` bytes through the module, 3 or 4 bytes out a pixel.
Bytes converted(const Bytes& pixels, int stride, int colours, bool alpha, const Bytes& profile)
{
    const size_t count = pixels.size() / size_t(stride);
    Bytes out(count * (alpha ? 4 : 3), 0xEE);
    const Samples samples{pixels.data(), count, stride, colours, alpha};
    EXPECT_TRUE(toSrgb(samples, profile.data(), profile.size(), out.data()));
    return out;
}

TEST(ColourProfile, DisplayP3ColoursLandWhereSrgbShowsThem)
{
    const struct {
        std::array<uint8_t, 3> p3;
        std::array<int, 3> srgb;
        int within;
    } cases[] = {
        // Beyond sRGB: clipped to its own red.
        {{255, 0, 0}, {255, 0, 0}, 1},
        // The same white and tone curve: whites and greys stay.
        {{255, 255, 255}, {255, 255, 255}, 0},
        {{128, 128, 128}, {128, 128, 128}, 1},
        {{0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const auto& each : cases) {
        const Bytes out =
            converted(Bytes(each.p3.begin(), each.p3.end()), 3, 3, false, displayP3());
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[c], each.srgb[c], each.within)
                << int(each.p3[0]) << " " << int(each.p3[1]) << " " << int(each.p3[2])
                << " channel " << c;
        }
    }
}

// Whatever the decoder's stride and alpha, the colours are lcms2's own
// relative colorimetric transform to its sRGB, and alpha is left as it was.
TEST(ColourProfile, GivesLcmsOwnTransformWithAlphaCarried)
{
    std::mt19937 random(7);
    Bytes rgba(size_t(4) * 5000);
    for (uint8_t& sample : rgba) {
        sample = uint8_t(random());
    }
    const Bytes profile = displayP3();
    cmsHPROFILE p3 = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM direct = cmsCreateTransform(p3, TYPE_RGBA_8, srgb, TYPE_RGBA_8,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    ASSERT_NE(direct, nullptr);
    Bytes expected(rgba.size());
    cmsDoTransform(direct, rgba.data(), expected.data(), cmsUInt32Number(rgba.size() / 4));
    cmsDeleteTransform(direct);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);

    EXPECT_EQ(converted(rgba, 4, 3, true, profile), expected);
    // The same colours without alpha.
    Bytes rgb;
    Bytes expectedRgb;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
        expectedRgb.insert(expectedRgb.end(), &expected[i], &expected[i + 3]);
    }
    EXPECT_EQ(converted(rgb, 3, 3, false, profile), expectedRgb);
}

// A decoder that widens grey to R G B A (a browser, the page's PNG decoder)
// gives the colours the readers' one-sample grey gives.
TEST(ColourProfile, GreyAloneOrWidenedConvertsAlike)
{
    const Bytes profile = grey18();
    Bytes grey;
    Bytes widened;
    for (int value = 0; value < 256; ++value) {
        grey.push_back(uint8_t(value));
        widened.insert(widened.end(), {uint8_t(value), uint8_t(value), uint8_t(value), 200});
    }
    const Bytes alone = converted(grey, 1, 1, false, profile);
    const Bytes wide = converted(widened, 4, 1, true, profile);
    for (size_t value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Bytes(&alone[3 * value], &alone[3 * value + 3]),
                  Bytes(&wide[4 * value], &wide[4 * value + 3]));
        EXPECT_EQ(wide[4 * value + 3], 200);
        EXPECT_EQ(alone[3 * value], alone[3 * value + 1]);
    }
    // Gamma 1.8 against sRGB's curve: mid grey lightens.
    EXPECT_GT(alone[size_t(3) * 128], 136);
}

TEST(ColourProfile, CmykWithoutProfileByTheFixedRule)
{
    const struct {
        std::array<uint8_t, 4> cmyk;
        std::array<uint8_t, 3> rgb;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},   {{255, 0, 0, 0}, {0, 255, 255}},
        {{0, 255, 0, 0}, {255, 0, 255}},   {{0, 0, 255, 0}, {255, 255, 0}},
        {{0, 0, 0, 255}, {0, 0, 0}},       {{128, 64, 0, 51}, {102, 153, 204}},
        {{255, 255, 255, 255}, {0, 0, 0}},
    };
    for (const auto& each : cases) {
        const Bytes out = converted(Bytes(each.cmyk.begin(), each.cmyk.end()), 4, 4, false, {});
        EXPECT_EQ(out, Bytes(each.rgb.begin(), each.rgb.end()))
            << int(each.cmyk[0]) << " " << int(each.cmyk[1]) << " " << int(each.cmyk[2]) << " "
            << int(each.cmyk[3]);
    }
}

// A profile the samples cannot go through is not used, and nothing is
// written: the reader takes the picture as untagged.
TEST(ColourProfile, RefusesProfilesThatDoNotFit)
{
    const Bytes p3 = displayP3();
    const Bytes grey = grey18();
    Bytes damaged = p3;
    damaged.resize(damaged.size() / 2);
    const Bytes pixel{10, 20, 30, 40};
    const struct {
        const char* name;
        Bytes profile;
        int stride;
        int colours;
        bool alpha;
    } cases[] = {
        {"an RGB profile on grey", p3, 1, 1, false},
        {"a grey profile on RGB", grey, 3, 3, false},
        {"a damaged profile", damaged, 3, 3, false},
        {"no profile on RGB", {}, 3, 3, false},
        {"a stride too short for alpha", p3, 3, 3, true},
        {"five colours", p3, 4, 5, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Samples samples{pixel.data(), 1, each.stride, each.colours, each.alpha};
        EXPECT_FALSE(usableProfile(samples, each.profile.data(), each.profile.size()));
        Bytes out(4, 0xEE);
        EXPECT_FALSE(toSrgb(samples, each.profile.data(), each.profile.size(), out.data()));
        EXPECT_EQ(out, Bytes(4, 0xEE));
    }
}

class ColourFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(startImages("colour_profile_test"), ""); }
};

// A flat 40 x 40 picture of one pixel's samples, in `interpretation`,
// saved as `suffix` with `profile` (none when empty).
std::string savedFlat(const Bytes& pixel, VipsInterpretation interpretation, const Bytes& profile,
                      const char* suffix)
{
    Bytes samples;
    for (int i = 0; i < 40 * 40; ++i) {
        samples.insert(samples.end(), pixel.begin(), pixel.end());
    }
    VipsImage* image = vips_image_new_from_memory_copy(samples.data(), samples.size(), 40, 40,
                                                       int(pixel.size()), VIPS_FORMAT_UCHAR);
    image->Type = interpretation;
    if (!profile.empty()) {
        vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, profile.data(), profile.size());
    }
    void* buffer = nullptr;
    size_t length = 0;
    EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr), 0);
    g_object_unref(image);
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

Colour fittedColour(const std::string& bytes)
{
    PictureStore picture{};
    EXPECT_EQ(readImage(bytes, {}, picture), "");
    return picture.pixels[500];
}

// The readers take a tagged file's samples through the module, not
// libvips' transform; an untagged CMYK file by the fixed rule.
TEST_F(ColourFiles, ReadersConvertThroughTheModule)
{
    const Bytes p3 = displayP3();
    const Bytes grey = grey18();
    const struct {
        const char* name;
        Bytes pixel;
        VipsInterpretation interpretation;
        Bytes profile;
        const char* suffix;
    } cases[] = {
        {"Display P3 PNG", {200, 100, 50}, VIPS_INTERPRETATION_sRGB, p3, ".png"},
        {"Display P3 PNG with alpha", {200, 100, 50, 255}, VIPS_INTERPRETATION_sRGB, p3, ".png"},
        {"grey PNG", {90}, VIPS_INTERPRETATION_B_W, grey, ".png"},
        {"untagged CMYK TIFF", {128, 64, 0, 51}, VIPS_INTERPRETATION_CMYK, {}, ".tif"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const int colours = each.interpretation == VIPS_INTERPRETATION_B_W    ? 1
                            : each.interpretation == VIPS_INTERPRETATION_CMYK ? 4
                                                                              : 3;
        const Bytes rgb =
            converted(each.pixel, int(each.pixel.size()), colours, false, each.profile);
        EXPECT_EQ(
            fittedColour(savedFlat(each.pixel, each.interpretation, each.profile, each.suffix)),
            colourOf(rgb[0], rgb[1], rgb[2]));
    }
}

// Untagged RGB is taken as sRGB, as it always was; so is RGB whose profile
// the conversion refuses, as the page takes it.
TEST_F(ColourFiles, UntaggedPicturesKeepTheirSamples)
{
    EXPECT_EQ(fittedColour(savedFlat({200, 100, 50}, VIPS_INTERPRETATION_sRGB, {}, ".png")),
              colourOf(200, 100, 50));
    EXPECT_EQ(fittedColour(savedFlat({200, 100, 50}, VIPS_INTERPRETATION_sRGB, grey18(), ".tif")),
              colourOf(200, 100, 50));
}

} // namespace
