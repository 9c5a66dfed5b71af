// Reading pictures through libvips and fitting them to 32 x 32, and writing
// PNGs. Every fixture is made here, through libvips, from known pixels.
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

using PictureModel::channel;
using PictureModel::pixelCount;

// Red sits in the lowest byte and blue in the highest, the order in which the PNG check at the end
// rebuilds a pixel. So a hex literal reads blue, green, red: 0x0064C8 is red 200, green 100, blue
// 0.
constexpr Colour red = colourOf(255, 0, 0);
constexpr Colour green = colourOf(0, 255, 0);
constexpr Colour blue = colourOf(0, 0, 255);
constexpr Colour white = 0xFFFFFF;
constexpr Colour black = 0;

class Images : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, since the tests call libvips directly as well
    // as through the reader. An empty string means that starting went well.
    static void SetUpTestSuite() { ASSERT_EQ(startImages("image_test"), ""); }
};

// Pixels of any size, 1 to 4 samples each, 8 or 16 bits, as libvips holds
// them before saving.
struct Raster {
    int width;
    int height;
    int bands;
    bool wide = false;
    // Interleaved, row after row from the top, and held in 16 bits even when `wide` is false;
    // saved() then narrows them to bytes.
    std::vector<uint16_t> samples;

    // The sizes in the initialisers are the parameters, which hide the members of the same names.
    // The samples start at zero, so a raster nobody fills is black, and with an alpha band it is
    // also fully clear.
    Raster(int width, int height, int bands, bool wide = false)
        : width(width), height(height), bands(bands), wide(wide),
          samples(size_t(width) * size_t(height) * size_t(bands))
    {
    }
    uint16_t& at(int x, int y, int band)
    {
        // In a raster 96 wide with 3 bands, at(2, 1, 1) is sample (96 + 2) * 3 + 1 = 295. The
        // sizes are widened before multiplying, and nothing checks the range, so callers must stay
        // inside the raster.
        return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(bands) + size_t(band)];
    }
    // Sets a pixel from a colour (grey takes the first channel) and alpha.
    void set(int x, int y, Colour colour, int alpha = 255)
    {
        // 255 * 257 is 65535, so the 8-bit range covers the 16-bit one exactly. Each value has its
        // byte repeated, 0x12 becoming 0x1212, so narrowing back to 8 bits can return the value it
        // came from.
        const int scale = wide ? 257 : 1;
        const bool grey = bands <= 2;
        const int colourBands = grey ? 1 : 3;
        for (int c = 0; c < colourBands; ++c) {
            at(x, y, c) = uint16_t(channel(colour, c) * scale);
        }
        // True for 2 and 4 bands, where the last band is alpha. With 1 or 3 bands the alpha
        // argument is dropped.
        if (bands == colourBands + 1) {
            at(x, y, colourBands) = uint16_t(alpha * scale);
        }
    }
    // Gives the whole raster one alpha; a raster whose alpha varies has to call set() pixel by
    // pixel.
    void fill(const std::function<Colour(int x, int y)>& colour, int alpha = 255)
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                set(x, y, colour(x, y), alpha);
            }
        }
    }
};

// With 1 or 2 bands only the red channel survives, so the raster stands for the picture exactly
// only when that picture is grey.
Raster rasterOf(const PictureStore& picture, int bands = 3, bool wide = false)
{
    Raster raster(32, 32, bands, wide);
    raster.fill([&](int x, int y) { return picture.pixels[y * 32 + x]; });
    return raster;
}

// Saves through libvips; `suffix` picks the saver and its options, as in
// ".png[bitdepth=16]".
std::string saved(const Raster& raster, const char* suffix, int pageHeight = 0)
{
    // Each sample is cut to its low byte, which loses nothing while `wide` is false, as set() then
    // stores at most 255. For a wide raster this copy is made but not used.
    std::vector<unsigned char> narrow(raster.samples.begin(), raster.samples.end());
    const void* data =
        raster.wide ? static_cast<const void*>(raster.samples.data()) : narrow.data();
    // Counted in bytes, as libvips wants it: a 16-bit sample takes two.
    const size_t size = raster.samples.size() * (raster.wide ? 2 : 1);
    // The copying call is used so that the image owns its pixels and depends on neither `narrow`
    // nor the raster.
    VipsImage* image =
        vips_image_new_from_memory_copy(data, size, raster.width, raster.height, raster.bands,
                                        raster.wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    const bool grey = raster.bands <= 2;
    // Bare memory says nothing about what its bands mean. The savers go by this tag, so grey and
    // RGB, 8-bit and 16-bit, each need their own; an alpha band is simply the one beyond the
    // colours.
    image->Type = raster.wide ? (grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                              : (grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    // Splits one tall raster into frames stacked from the top: 64 rows with a page height of 32
    // make two frames.
    if (pageHeight > 0) {
        vips_image_set_int(image, VIPS_META_PAGE_HEIGHT, pageHeight);
    }
    void* buffer = nullptr;
    size_t length = 0;
    const int status = vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr);
    // Released before the status is looked at, so that both ways out have let go of the image.
    g_object_unref(image);
    if (status != 0) {
        ADD_FAILURE() << suffix << ": " << vips_error_buffer();
        // libvips' error buffer gathers messages until it is cleared, so this one would otherwise
        // turn up in the text of a later fault.
        vips_error_clear();
        return {};
    }
    // The length is passed because picture files hold zero bytes, at which a plain C string would
    // end. The buffer came from libvips and goes back through g_free once copied.
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

// Writes PPM by hand, so these bytes do not depend on a libvips saver. The two headers also differ
// in layout, one with a comment line and one with the width and height on separate lines, to try
// the header parsing.
std::string ppm(const PictureStore& picture, bool plain)
{
    std::string out = plain ? "P3\n# a comment\n32 32\n255\n" : "P6 32\n32 255\n";
    for (const Colour colour : picture.pixels) {
        for (int32_t c = 0; c < 3; ++c) {
            if (plain) {
                out += std::to_string(channel(colour, c)) + (c == 2 ? "\n" : " ");
            } else {
                // P6 samples are raw bytes straight after the single newline that ends the header.
                // A value above 127 may turn negative as a char but keeps its bits.
                out += char(channel(colour, c));
            }
        }
    }
    return out;
}

// For pictures that should read cleanly. A fault is recorded as a failure without stopping the
// test, so the caller goes on to compare whatever the picture then holds.
PictureStore read(std::string_view bytes, FitOptions options = {})
{
    PictureStore picture{};
    const std::string fault = readImage(bytes, options, picture);
    EXPECT_EQ(fault, "");
    return picture;
}

std::string rgb(Colour colour)
{
    return std::to_string(channel(colour, 0)) + " " + std::to_string(channel(colour, 1)) + " " +
           std::to_string(channel(colour, 2));
}

// The pixels of a picture that differ from `expected(x, y)`, listed.
std::string differences(const PictureStore& picture,
                        const std::function<Colour(int x, int y)>& expected)
{
    std::ostringstream out;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Colour colour = picture.pixels[y * 32 + x];
            // The length is checked before an entry is added, so the last one may run a little
            // past 400 characters. After that further differences are left out, which keeps a
            // wholly wrong picture from flooding the output.
            if (colour != expected(x, y) && out.tellp() < 400) {
                out << "(" << x << "," << y << ") is " << rgb(colour) << " not "
                    << rgb(expected(x, y)) << "; ";
            }
        }
    }
    // Empty exactly when all the pixels match, so tests compare the result with "" and a failure
    // prints the places that differ.
    return out.str();
}

// A 32 x 32 picture in every lossless form passes through bit for bit:
// nothing resamples or converts it.
TEST_F(Images, ExactPicturesPassThroughEveryLosslessForm)
{
    // The palette PNG and GIF cases can only be exact for a picture of at most 256 colours, so a
    // replacement must stay within that.
    const PictureStore colours = noise(7, 93);
    PictureStore grey{};
    for (int32_t i = 0; i < pixelCount; ++i) {
        // 37 shares no factor with 256, so any 256 pixels in a row show each grey level once.
        // Multiplying by 0x010101 copies the level into all three channels: pixel 1 has level 37
        // and becomes 0x252525.
        grey.pixels[i] = (i * 37 % 256) * 0x010101;
    }
    const struct {
        const char* form;
        // A reference, so `colours` and `grey` must outlive the table.
        const PictureStore& picture;
        std::string bytes;
    } cases[] = {
        {"PNG RGB", colours, saved(rasterOf(colours), ".png")},
        {"PNG RGBA, opaque", colours, saved(rasterOf(colours, 4), ".png")},
        {"PNG 16-bit RGB", colours, saved(rasterOf(colours, 3, true), ".png[bitdepth=16]")},
        {"PNG 16-bit RGBA", colours, saved(rasterOf(colours, 4, true), ".png[bitdepth=16]")},
        {"PNG interlaced", colours, saved(rasterOf(colours), ".png[interlace]")},
        {"PNG palette", colours, saved(rasterOf(colours), ".png[palette,Q=100,dither=0]")},
        {"PNG grey", grey, saved(rasterOf(grey, 1), ".png")},
        {"PNG 16-bit grey with alpha", grey, saved(rasterOf(grey, 2, true), ".png[bitdepth=16]")},
        {"PPM P6", colours, ppm(colours, false)},
        {"PPM P3", colours, ppm(colours, true)},
        {"WebP lossless", colours, saved(rasterOf(colours), ".webp[lossless]")},
        {"TIFF", colours, saved(rasterOf(colours), ".tif")},
        {"GIF", colours, saved(rasterOf(colours), ".gif[dither=0]")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.form);
        // At 32 x 32 there is nothing to scale, crop or pad, so the three fits must agree, and the
        // white background must not show anywhere.
        for (const Fit fit : {Fit::contain, Fit::cover, Fit::stretch}) {
            EXPECT_EQ(differences(read(each.bytes, {fit, white}),
                                  [&](int x, int y) { return each.picture.pixels[y * 32 + x]; }),
                      "");
        }
    }
}

// Pictures of other sizes: where each fit puts them, and what fills the
// rest. Stripes meet away from the edges checked, so resampling cannot
// blur them.
TEST_F(Images, EachFitPlacesThePicture)
{
    // One colour throughout, so scaling cannot change it and a wrong pixel points to placement or
    // padding.
    auto flat = [](int width, int height, Colour colour) {
        Raster raster(width, height, 3);
        raster.fill([&](int, int) { return colour; });
        return saved(raster, ".png");
    };
    // Already 32 high, so cover needs no scaling: it drops 32 columns from each side and keeps 32
    // to 63, the red stripe.
    Raster thirds(96, 32, 3); // blue, red, green from left to right
    thirds.fill([](int x, int) { return x < 32 ? blue : x < 64 ? red : green; });
    const std::string thirdsPng = saved(thirds, ".png");
    const struct {
        const char* name;
        std::string bytes;
        FitOptions options;
        std::function<Colour(int x, int y)> expected;
    } cases[] = {
        {"64 x 32 contained: 8 rows above and below",
         flat(64, 32, red),
         {Fit::contain, white},
         [](int, int y) { return y >= 8 && y < 24 ? red : white; }},
        {"32 x 64 contained: 8 columns left and right",
         flat(32, 64, green),
         {Fit::contain, black},
         [](int x, int) { return x >= 8 && x < 24 ? green : black; }},
        {"3000 x 20 contained: one middle row",
         flat(3000, 20, red),
         {Fit::contain, blue},
         [](int, int y) { return y == 15 ? red : blue; }},
        {"48 x 48 contained: no padding",
         flat(48, 48, red),
         {Fit::contain, white},
         [](int, int) { return red; }},
        {"1 x 1 grows to fill",
         flat(1, 1, 0x123456),
         {Fit::contain, white},
         [](int, int) { return 0x123456; }},
        {"cover keeps the middle third",
         thirdsPng,
         {Fit::cover, white},
         [](int, int) { return red; }},
        {"64 x 32 stretched fills",
         flat(64, 32, red),
         {Fit::stretch, white},
         [](int, int) { return red; }},
    };
    // Contain scales by 32 over the longer side and centres the rest. 64 x 32 becomes 32 x 16,
    // leaving (32 - 16) / 2 = 8 rows above. For 3000 x 20 the height would be about 0.2 of a row,
    // yet one row must remain, and (32 - 1) / 2 puts it at row 15.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(differences(read(each.bytes, each.options), each.expected), "");
    }
    // Stretching squeezes all three stripes in; their middles stay pure.
    const PictureStore stretched = read(thirdsPng, {Fit::stretch, white});
    // Each stripe is now about 10.7 columns wide, with borders near 10.7 and 21.3. Columns 5, 16
    // and 26 lie at least four columns from either border, out of reach of the blending there.
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(rgb(stretched.pixels[y * 32 + 5]), rgb(blue));
        EXPECT_EQ(rgb(stretched.pixels[y * 32 + 16]), rgb(red));
        EXPECT_EQ(rgb(stretched.pixels[y * 32 + 26]), rgb(green));
    }
}

// Transparency is flattened over the background, and shrinking weighs
// colours by their alpha: a transparent pixel's colour does not bleed in.
TEST_F(Images, TransparencyIsFlattenedOverTheBackground)
{
    Raster clear(32, 32, 4);
    // The clear pixels keep green beneath alpha 0, so a reader that ignored alpha would show green
    // instead of the background.
    clear.fill([](int, int) { return green; }, 0);
    // Made 16-bit from the start: libvips' PNG saver overruns its buffer
    // when asked to widen 8-bit samples itself.
    Raster clearWide(32, 32, 4, true);
    clearWide.fill([](int, int) { return green; }, 0);
    Raster half(32, 32, 4);
    // Alpha 128 gives 200 * 128 / 255, about 100, over black. Over white the background adds 127
    // to each channel, hence 227 177 127. The tolerance of 1 allows for rounding.
    half.fill([](int, int) { return 0x0064C8; }, 128); // 200 100 0
    Raster checker(64, 64, 4);                         // opaque red, clear green
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Each 2 x 2 block holds two opaque reds and two clear greens. Weighed by alpha it
            // shrinks to pure red at half alpha, which is 128 0 0 over black and 255 128 128 over
            // white.
            checker.set(x, y, (x + y) % 2 == 0 ? red : green, (x + y) % 2 == 0 ? 255 : 0);
        }
    }
    const struct {
        const char* name;
        std::string bytes;
        Colour background;
        int expected[3];
        int tolerance;
    } cases[] = {
        {"clear over black", saved(clear, ".png"), black, {0, 0, 0}, 0},
        {"clear over white", saved(clear, ".png"), white, {255, 255, 255}, 0},
        {"clear 16-bit over white",
         saved(clearWide, ".png[bitdepth=16]"),
         white,
         {255, 255, 255},
         0},
        {"half over black", saved(half, ".png"), black, {100, 50, 0}, 1},
        {"half over white", saved(half, ".png"), white, {227, 177, 127}, 1},
        {"clear WebP over white", saved(clear, ".webp[lossless]"), white, {255, 255, 255}, 0},
        // Shrinking without weighing by alpha would give about 64 64 0
        // and 191 191 128.
        {"shrunk checker over black", saved(checker, ".png"), black, {128, 0, 0}, 8},
        {"shrunk checker over white", saved(checker, ".png"), white, {255, 128, 128}, 8},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The fixtures are square, so contain leaves no padding and the background can only show
        // through transparency. That is why one expected colour serves for the whole picture.
        const PictureStore picture = read(each.bytes, {Fit::contain, each.background});
        for (int32_t i = 0; i < pixelCount; ++i) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(channel(picture.pixels[i], c), each.expected[c], each.tolerance)
                    << "pixel " << i << " channel " << c;
            }
        }
    }
}

// What reading found besides the picture: the background used, and
// whether the decoded picture had more than one colour, which flattening
// or shrinking may hide.
TEST_F(Images, ReadingTellsTheBackgroundAndWhetherThereWereColours)
{
    Raster flat(64, 64, 3);
    flat.fill([](int, int) { return red; });
    Raster blackOnClear(64, 64, 4); // a black shape on nothing
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The clear half is black too, so flattening over black leaves a single colour. The
            // facts must still report several, which shows that they are judged before flattening;
            // with the automatic background the shape gets white behind it.
            blackOnClear.set(x, y, black, x < 32 ? 255 : 0);
        }
    }
    Raster clear(64, 64, 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Two colours, but both wholly clear. Nothing of them can be seen, so they must not
            // count as several.
            clear.set(x, y, (x + y) % 2 == 0 ? red : green, 0);
        }
    }
    const struct {
        const char* name;
        std::string bytes;
        Colour background;
        ImageFacts expected;
    } cases[] = {
        {"one colour", saved(flat, ".png"), blue, {blue, false}},
        {"many colours", saved(rasterOf(noise(3, 50)), ".png"), white, {white, true}},
        {"black on clear, over black", saved(blackOnClear, ".png"), black, {black, true}},
        {"black on clear, automatic", saved(blackOnClear, ".png"), autoBackground, {white, true}},
        {"all clear, whatever colour", saved(clear, ".png"), black, {black, false}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PictureStore picture{};
        ImageFacts facts{};
        ASSERT_EQ(readImage(each.bytes, {Fit::contain, each.background}, picture, &facts), "");
        // For the automatic case this must be the colour that was picked, white, and not the
        // autoBackground value that was asked for.
        EXPECT_EQ(facts.background, each.expected.background);
        EXPECT_EQ(facts.severalColours, each.expected.severalColours);
    }
}

// Lossy and vector forms: right to within what the format loses.
TEST_F(Images, LossyAndVectorFormsComeClose)
{
    Raster quarters(32, 32, 3);
    // Red is top left, green bottom left, blue top right and white bottom right; the SVG below
    // draws the same layout at 64 x 64.
    auto quarter = [](int x, int y) {
        return x < 16 ? (y < 16 ? red : green) : y < 16 ? blue : white;
    };
    quarters.fill(quarter);
    Raster bigQuarters(400, 300, 3);
    // Maps the large raster onto the 32 x 32 layout, so the borders fall at x = 200 and y = 150.
    // Stretching 400 x 300 brings both back to 16, and the same expected colours apply.
    bigQuarters.fill([&](int x, int y) { return quarter(x * 32 / 400, y * 32 / 300); });
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
        "<rect width='32' height='32' fill='#f00'/><rect y='32' width='32' height='32' "
        "fill='#0f0'/><rect x='32' width='32' height='32' fill='#00f'/>"
        "<rect x='32' y='32' width='32' height='32' fill='#fff'/></svg>";
    const struct {
        const char* name;
        std::string bytes;
        FitOptions options;
    } cases[] = {
        {"JPEG", saved(quarters, ".jpg[Q=95]"), {}},
        {"400 x 300 JPEG stretched", saved(bigQuarters, ".jpg[Q=95]"), {Fit::stretch}},
        {"WebP", saved(quarters, ".webp[Q=95]"), {}},
        {"SVG", svg, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const PictureStore picture = read(each.bytes, each.options);
        // Away from the edges between quarters.
        for (const auto& [x, y] : {std::pair{4, 4}, {27, 4}, {4, 27}, {27, 27}, {10, 20}}) {
            for (int c = 0; c < 3; ++c) {
                // The sampled points are at least four pixels from the borders at 16, so the
                // tolerance of 12 has to cover the format's own loss and not the blur between
                // quarters.
                EXPECT_NEAR(channel(picture.pixels[y * 32 + x], c), channel(quarter(x, y), c), 12)
                    << "at " << x << ", " << y << " channel " << c;
            }
        }
    }
}

// Only a GIF's first frame is read, at its own size.
TEST_F(Images, AnimatedGifGivesItsFirstFrame)
{
    Raster frames(32, 64, 3);
    frames.fill([](int, int y) { return y < 32 ? red : blue; });
    // Page height 32 makes a red frame followed by a blue one. Were the frames read as one 32 x 64
    // strip, blue and padding would appear and be listed.
    EXPECT_EQ(differences(read(saved(frames, ".gif", 32)), [](int, int) { return red; }), "");
}

// A picture with an ICC profile arrives in sRGB: a CMYK orange comes back
// the same orange.
TEST_F(Images, ProfilesAreConvertedToSrgb)
{
    // Red 200, green 120, blue 80, as the lowest byte is red.
    constexpr Colour orange = 0x5078C8; // inside what CMYK can show
    // 32 is read at its own size and 64 has to be shrunk, so the profile is checked with and
    // without resizing.
    for (const int side : {32, 64}) {
        SCOPED_TRACE(side);
        Raster raster(side, side, 3);
        raster.fill([](int, int) { return orange; });
        const std::string png = saved(raster, ".png");
        // libvips reads from this buffer as pixels are needed and does not copy it, so `png` must
        // outlive the image and whatever is computed from it.
        VipsImage* image = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
        ASSERT_NE(image, nullptr);
        VipsImage* cmyk = nullptr;
        ASSERT_EQ(vips_icc_export(image, &cmyk, "output_profile", "cmyk", nullptr), 0);
        // These two checks guard the fixture. If the export had given no CMYK or no profile, the
        // JPEG could come back orange without any profile conversion having run.
        ASSERT_EQ(cmyk->Bands, 4);
        ASSERT_NE(vips_image_get_typeof(cmyk, VIPS_META_ICC_NAME), 0u);
        void* buffer = nullptr;
        size_t length = 0;
        // The pixels are computed here, through the export and the PNG behind it, so both images
        // may be released only afterwards.
        ASSERT_EQ(vips_jpegsave_buffer(cmyk, &buffer, &length, "Q", 100, nullptr), 0);
        const std::string jpeg(static_cast<const char*>(buffer), length);
        g_free(buffer);
        g_object_unref(cmyk);
        g_object_unref(image);
        const PictureStore picture = read(jpeg);
        for (int c = 0; c < 3; ++c) {
            // Pixel 500 is row 15, column 20. The raster is one flat colour, so a single pixel
            // from the middle is enough.
            EXPECT_NEAR(channel(picture.pixels[500], c), channel(orange, c), 12) << "channel " << c;
        }
    }
}

TEST_F(Images, BadInputGivesOneLineFaults)
{
    const std::string png = saved(rasterOf(noise(9, 50)), ".png");
    std::string corruptPng = png;
    // Flipping some bits guarantees that the byte differs from what it was, while the file keeps
    // its length and its header.
    corruptPng[png.size() / 2] ^= 0x55;
    const std::string jpeg = saved(Raster(64, 64, 3), ".jpg");
    // Bigger than 32 x 32, so that they are shrunk, not read as they are.
    const std::string bigPng = saved(Raster(400, 400, 3), ".png");
    const std::string bigJpeg = saved(Raster(400, 400, 3), ".jpg");
    const struct {
        const char* name;
        std::string bytes;
        // An empty string is found in any text, so those cases check only the form of the fault
        // and leave its wording open.
        const char* says; // part of the fault
    } cases[] = {
        {"empty", "", ""},
        {"not a picture", "hello, world\n", "not in a known format"},
        {"a listing", "0 0 0\n", "not in a known format"},
        {"PDF, which is not read", "%PDF-1.4\n",
         "VipsForeignLoadPdfSource is not among the forms read"},
        {"truncated PNG", png.substr(0, png.size() / 2), ""},
        {"corrupt PNG", corruptPng, ""},
        {"PNG header only", png.substr(0, 33), ""},
        {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2), ""},
        {"truncated PNG, shrunk", bigPng.substr(0, bigPng.size() / 2), "read error"},
        {"truncated JPEG, shrunk", bigJpeg.substr(0, bigJpeg.size() / 2), "Premature end"},
        {"PNG claiming 100000 x 100000", withDimensions(png, 100000, 100000), "allowed"},
        {"PNG claiming 16385 x 16384", withDimensions(png, 16385, 16384), "allowed"},
        {"PPM claiming 200000 x 200000", "P6 200000 200000 255\n" + std::string(99, 'x'),
         "allowed"},
        {"SVG that is not XML", "<svg xmlns='http://www.w3.org/2000/svg'", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PictureStore picture{};
        const std::string fault = readImage(each.bytes, {}, picture);
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // prefix.
        EXPECT_EQ(fault.rfind("cannot read picture: ", 0), 0u) << fault;
        // At least six characters must follow the prefix, so a fault that names no reason fails
        // here.
        EXPECT_GT(fault.size(), std::string("cannot read picture: ").size() + 5) << fault;
        EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
        EXPECT_NE(fault.find(each.says), std::string::npos) << fault;
    }
}

// An SVG's text and turbulence are held to their caps exactly: characters,
// not bytes, in each run between two tags and in the whole.
TEST_F(Images, SvgTextAndTurbulenceAtTheirCaps)
{
    // The helpers below build on one another: svg() wraps a body, text() puts runs inside a text
    // element, and turbulence() places a filter and a rectangle that uses it, since a filter
    // nobody refers to would draw nothing.
    const auto svg = [](const std::string& body) {
        return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>" + body + "</svg>";
    };
    const auto text = [&svg](const std::string& runs) {
        return svg("<text y='32' font-size='4'>" + runs + "</text>");
    };
    const auto repeated = [](const std::string& piece, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) {
            all += piece;
        }
        return all;
    };
    const auto turbulence = [&svg](const char* octaves) {
        return svg(std::string("<filter id='f'><feTurbulence baseFrequency='0.05' numOctaves='") +
                   octaves + "'/></filter><rect width='64' height='64' filter='url(#f)'/>");
    };
    // The letter takes two bytes in UTF-8, so a cap that counted bytes would see 2000 and refuse
    // the very first case. Ten such runs in their own tags reach 10000 characters with no run
    // above 1000, and one more letter makes 10001.
    const std::string run = repeated("\xC3\xA9", 1000); // 1000 characters, 2000 bytes
    const struct {
        const char* name;
        std::string bytes;
        const char* says; // "" when the SVG is read
    } cases[] = {
        {"a run at the cap", text(run), ""},
        {"a run one past it", text(run + "x"), "a run of 1001 characters of text"},
        {"runs split by a tag", text(run + "<tspan>" + run + "</tspan>" + run), ""},
        {"text at the cap", text(repeated("<tspan>" + run + "</tspan>", 10)), ""},
        {"text one past it", text(repeated("<tspan>" + run + "</tspan>", 10) + "x"),
         "10001 characters of text"},
        {"long words outside text", svg("<desc>" + run + run + "</desc>"), ""},
        {"turbulence at the cap", turbulence("255"), ""},
        {"turbulence past it", turbulence("256"), "a turbulence of 256 octaves"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PictureStore picture{};
        const std::string fault = readImage(each.bytes, {}, picture);
        // Needs its own branch, because looking for an empty string would succeed whatever the
        // fault said.
        if (each.says[0] == '\0') {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(each.says), std::string::npos) << fault;
        }
    }
}

// Pictures side by side, each pixel a block, read back by libvips itself;
// at scale 1 the PNG reads back exactly.
TEST_F(Images, WrittenPngsHoldThePictures)
{
    const PictureStore pictures[] = {noise(3, 50), noise(4, 2), manyColours(93)};
    // Three pictures at scale 3 make an image 288 wide and 96 high, with each source pixel a 3 x 3
    // block.
    const int scale = 3;
    std::string png;
    ASSERT_EQ(writePng(pictures, scale, png), "");
    VipsImage* image = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Xsize, 3 * 32 * scale);
    EXPECT_EQ(image->Ysize, 32 * scale);
    EXPECT_EQ(image->Bands, 3);
    EXPECT_EQ(image->BandFmt, VIPS_FORMAT_UCHAR);
    size_t size = 0;
    auto* rgb = static_cast<unsigned char*>(vips_image_write_to_memory(image, &size));
    // Has to hold before the loops, which index the memory by width, height and three bytes a
    // pixel.
    ASSERT_EQ(size, size_t(image->Xsize) * size_t(image->Ysize) * 3);
    for (int y = 0; y < image->Ysize; ++y) {
        for (int x = 0; x < image->Xsize; ++x) {
            const unsigned char* pixel = &rgb[(size_t(y) * size_t(image->Xsize) + size_t(x)) * 3];
            // At x = 100, y = 50 the picture is 100 / 96 = 1, the row 50 / 3 = 16 and the column
            // 100 / 3 % 32 = 1, so pixel 16 * 32 + 1 = 513 of the second picture is expected.
            const Colour expected =
                pictures[x / (32 * scale)].pixels[y / scale * 32 + x / scale % 32];
            // Packs the three bytes with red lowest, to match how a Colour is laid out.
            ASSERT_EQ(pixel[0] | pixel[1] << 8 | pixel[2] << 16, expected)
                << "at " << x << ", " << y;
        }
    }
    g_free(rgb);
    g_object_unref(image);

    for (const NamedPicture& edge : edgePictures()) {
        SCOPED_TRACE(edge.name);
        ASSERT_EQ(writePng(std::span(&edge.picture, 1), 1, png), "");
        // Goes through the project's own reader this time, so writing and then reading must return
        // an equal picture.
        EXPECT_EQ(read(png), edge.picture);
    }
    // Both limits are refused with a fault: a PNG of no pictures, and a scale one above the
    // largest.
    EXPECT_NE(writePng(std::span<const PictureStore>(), 1, png), "");
    EXPECT_NE(writePng(pictures, maxScale + 1, png), "");
}

} // namespace
