// The fit through the C interface: transparency flattened as if first, and
// the mean of a picture kept at any reduction.
#include "picturetext/picturetext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<unsigned char, size_t(PICTURETEXT_RGB_BYTES)>;

Rgb fitted(const std::vector<unsigned char>& pixels, int width, int height, int channels, int mode,
           long background)
{
    Rgb rgb{};
    EXPECT_EQ(picturetext_fit(pixels.data(), width, height, channels, mode, background, rgb.data(),
                              nullptr),
              PICTURETEXT_OK);
    return rgb;
}

// A shape's alpha at a pixel, 0 ... 255: `coverage` of the pixel's 4 x 4
// subsamples that the shape covers, so that its edges are soft.
template <typename Inside> int coverage(int x, int y, Inside inside)
{
    int covered = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            covered += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
        }
    }
    return (covered * 255 + 8) / 16;
}

// A picture flattened over `background` as a fit would flatten it, pixel by
// pixel, rounded.
std::vector<unsigned char> flattened(const std::vector<unsigned char>& rgba, long background)
{
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const int alpha = rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            const int under = int(background >> (16 - 8 * c)) & 0xFF;
            rgb.push_back(static_cast<unsigned char>(
                (rgba[i + size_t(c)] * alpha + under * (255 - alpha) + 127) / 255));
        }
    }
    return rgb;
}

// A shape fitted over a background is the shape flattened over it and then
// fitted: what lies under clear pixels (black here, as many encoders leave
// it) never shows, and the kernel's ringing past a soft edge does not darken
// it. The first fault this catches is a grey ring around a white disc fitted
// over white.
TEST(Fit, TransparencyIsAsIfFlattenedFirst)
{
    struct Shape {
        const char* name;
        int width, height;
        std::array<int, 3> colour;
        bool (*inside)(double x, double y);
    };
    const Shape shapes[] = {
        {"white disc",
         100,
         100,
         {255, 255, 255},
         [](double x, double y) { return (x - 50) * (x - 50) + (y - 50) * (y - 50) < 40 * 40; }},
        {"red disc, wide",
         150,
         90,
         {230, 20, 10},
         [](double x, double y) { return (x - 75) * (x - 75) + (y - 45) * (y - 45) < 30 * 30; }},
        {"grey ring",
         77,
         77,
         {128, 128, 128},
         [](double x, double y) {
             const double d = (x - 38.5) * (x - 38.5) + (y - 38.5) * (y - 38.5);
             return d < 35 * 35 && d > 20 * 20;
         }},
        {"thin white bar",
         320,
         320,
         {255, 255, 255},
         [](double x, double) { return x > 155 && x < 158; }},
    };
    const long backgrounds[] = {0xFFFFFF, 0x000000, 0x3366CC, 0x808080};
    for (const Shape& shape : shapes) {
        std::vector<unsigned char> rgba;
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                const int alpha = coverage(x, y, shape.inside);
                for (const int c : shape.colour) {
                    rgba.push_back(static_cast<unsigned char>(alpha == 0 ? 0 : c));
                }
                rgba.push_back(static_cast<unsigned char>(alpha));
            }
        }
        for (const long background : backgrounds) {
            for (const int mode : {PICTURETEXT_CONTAIN, PICTURETEXT_STRETCH}) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%06lX", background);
                SCOPED_TRACE(std::string(shape.name) + " over " + hex + ", fit " +
                             std::to_string(mode));
                const Rgb over = fitted(rgba, shape.width, shape.height, 4, mode, background);
                const Rgb first = fitted(flattened(rgba, background), shape.width, shape.height, 3,
                                         mode, background);
                int worst = 0;
                size_t at = 0;
                for (size_t i = 0; i < over.size(); ++i) {
                    if (std::abs(over[i] - first[i]) > worst) {
                        worst = std::abs(over[i] - first[i]);
                        at = i;
                    }
                }
                EXPECT_LE(worst, 1)
                    << "byte " << at << ": " << int(over[at]) << " not " << int(first[at]);
            }
        }
    }
}

// The mean of every channel of a fitted picture.
double meanOf(const Rgb& rgb)
{
    int64_t sum = 0;
    for (const unsigned char value : rgb) {
        sum += value;
    }
    return double(sum) / double(rgb.size());
}

// Black and white in equal parts keep their mean, 127.5, at every reduction
// along either axis, up to a picture of 2^28 pixels (the most the readers
// take) in one line: each output pixel weighs its share of every input
// pixel, however many there are. Alternate lines find a kernel that samples
// only some of them; noise finds one that drops or doubles some.
TEST(Fit, KeepsTheMeanAtAnyReduction)
{
    enum class Pattern { alternate, noise };
    struct Case {
        int64_t length; // pixels along the reduced axis; the other has one
        Pattern pattern;
    };
    constexpr int64_t side = PICTURETEXT_WIDTH;
    const Case cases[] = {
        {64, Pattern::alternate},
        {side * 3, Pattern::alternate},
        {side * 255, Pattern::alternate},
        {side * 257, Pattern::alternate},
        {side * 8191, Pattern::alternate},
        {int64_t(1) << 20, Pattern::alternate},
        {(int64_t(1) << 20) + 1, Pattern::alternate},
        {int64_t(1) << 20, Pattern::noise},
        {(int64_t(1) << 22) + 3, Pattern::alternate},
        {int64_t(1) << 28, Pattern::alternate},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<unsigned char> line(size_t(c.length) * 3);
        for (int64_t i = 0; i < c.length; ++i) {
            const bool white = c.pattern == Pattern::alternate ? i % 2 == 1 : random() % 2 == 1;
            std::fill_n(line.begin() + i * 3, 3, white ? 255 : 0);
        }
        const int length = int(c.length);
        // The same bytes are a row of columns and a column of rows.
        for (const bool across : {true, false}) {
            SCOPED_TRACE(std::to_string(c.length) +
                         (c.pattern == Pattern::alternate ? " alternate" : " noisy") +
                         (across ? " columns" : " rows"));
            const Rgb rgb = across ? fitted(line, length, 1, 3, PICTURETEXT_STRETCH, 0)
                                   : fitted(line, 1, length, 3, PICTURETEXT_STRETCH, 0);
            EXPECT_NEAR(meanOf(rgb), 127.5, 2.0);
        }
    }
}

} // namespace
