// What the tests share: colours by their channels, generated pictures that
// reach the edges of the model, the one squared error, and files read whole.
#pragma once

#include "picture_model.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace picturetext {

// A colour from its red, green and blue, whatever order the store keeps
// them in.
using PictureModel::colourOf;

// A file's bytes, or nothing when it cannot be read.
inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct NamedPicture {
    std::string name;
    PictureStore picture;
};

// The index-th of a run of colours, none of them 0 and no two alike for
// the first 93 indices, spread over the whole 24 bits.
inline Colour distinctColour(int32_t index)
{
    return (index + 1) * 0x2F1A3 % 0xFFFFFF;
}

// A picture from a function of each pixel's column and row.
template <typename Pixel> PictureStore pictureOf(Pixel pixel)
{
    PictureStore picture{};
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        picture.pixels[i] = pixel(i % PictureModel::pictureWidth, i / PictureModel::pictureWidth);
    }
    return picture;
}

// 1,024 colours changing smoothly in two directions.
inline PictureStore gradientPicture()
{
    return pictureOf([](int32_t x, int32_t y) { return colourOf(8 * x, 8 * y, 128); });
}

// Two halves, each a colour with a little noise around it.
inline PictureStore noisyHalves()
{
    std::mt19937 random(3);
    return pictureOf([&random](int32_t x, int32_t) {
        const int32_t base = x < 16 ? 60 : 190;
        const auto jitter = [&random] { return static_cast<int32_t>(random() % 21) - 10; };
        return colourOf(base + jitter(), 100 + jitter(), 255 - base + jitter());
    });
}

// 0 and `colours` distinct colours besides it, taken in turn pixel by pixel:
// with 93, every colour the model can hold beside 0.
inline PictureStore manyColours(int32_t colours)
{
    PictureStore picture{};
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        picture.pixels[i] = i % (colours + 1) == 0 ? 0 : distinctColour(i % (colours + 1));
    }
    return picture;
}

inline PictureStore noise(uint32_t seed, int32_t colours)
{
    std::mt19937 random(seed);
    PictureStore picture{};
    for (Colour& colour : picture.pixels) {
        colour = distinctColour(int32_t(random() % uint32_t(colours)));
    }
    return picture;
}

// The picture's exact text; empty when it has none.
inline std::string exactText(const PictureStore& picture)
{
    std::string text;
    PictureModel::encodeExactly(picture, text);
    return text;
}

// Over the three channels of every pixel: the measure the search minimises.
inline int64_t squaredError(const PictureStore& a, const PictureStore& b)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        for (int32_t c = 0; c < PictureModel::channelCount; ++c) {
            const int64_t d =
                PictureModel::channel(a.pixels[i], c) - PictureModel::channel(b.pixels[i], c);
            sum += d * d;
        }
    }
    return sum;
}

inline std::vector<NamedPicture> edgePictures()
{
    const int32_t allowed = PictureModel::maxSlots - PictureModel::fixedSlots;
    return {
        {"one colour", pictureOf([](int32_t, int32_t) { return Colour{0xFFFFFF}; })},
        {"all black", PictureStore{}},
        {"93 colours besides black", manyColours(allowed)},
        {"long runs",
         pictureOf([](int32_t x, int32_t y) { return distinctColour((32 * y + x) / 200); })},
        {"stripes", pictureOf([](int32_t x, int32_t) {
             return x < 16 ? colourOf(255, 0, 0) : colourOf(0, 255, 0);
         })},
        {"noise of 93 colours", noise(1, allowed)},
        {"noise of 2 colours", noise(2, 2)},
    };
}

// The standard CRC of PNG chunks, to forge headers.
inline uint32_t crc32(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? 0xEDB88320 ^ crc >> 1 : crc >> 1;
        }
    }
    return ~crc;
}

// `png` with IHDR claiming width x height and a correct CRC.
inline std::string withDimensions(std::string png, uint32_t width, uint32_t height)
{
    for (int b = 0; b < 4; ++b) {
        png[16 + b] = char(width >> (24 - 8 * b));
        png[20 + b] = char(height >> (24 - 8 * b));
    }
    const uint32_t crc = crc32(std::string_view(png).substr(12, 17));
    for (int b = 0; b < 4; ++b) {
        png[29 + b] = char(crc >> (24 - 8 * b));
    }
    return png;
}

} // namespace picturetext
