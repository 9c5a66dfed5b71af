// Generated pictures that reach the edges of the model.
#pragma once

#include "picture_io.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace picturetext {

struct NamedPicture {
    std::string name;
    Picture picture;
};

// `count` distinct colours besides 0, spread over the whole 24 bits.
inline Colour distinctColour(int32_t index)
{
    return (index + 1) * 0x2F1A3 % 0xFFFFFF;
}

inline Picture pictureOf(Colour (*pixel)(int32_t i))
{
    Picture picture{};
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        picture.pixels[i] = pixel(i);
    }
    return picture;
}

// Every colour besides 0 that the model can hold, and 0, in `colours`.
inline Picture manyColours(int32_t colours)
{
    Picture picture{};
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        picture.pixels[i] = i % (colours + 1) == 0 ? 0 : distinctColour(i % (colours + 1));
    }
    return picture;
}

inline Picture noise(uint32_t seed, int32_t colours)
{
    std::mt19937 random(seed);
    Picture picture{};
    for (Colour& colour : picture.pixels) {
        colour = distinctColour(int32_t(random() % uint32_t(colours)));
    }
    return picture;
}

inline std::vector<NamedPicture> edgePictures()
{
    const int32_t allowed = PictureModel::maxSlots - PictureModel::fixedSlots;
    return {
        {"one colour", pictureOf([](int32_t) { return Colour{0xFFFFFF}; })},
        {"all black", pictureOf([](int32_t) { return Colour{0}; })},
        {"93 colours besides black", manyColours(allowed)},
        {"long runs", pictureOf([](int32_t i) { return distinctColour(i / 200); })},
        {"stripes", pictureOf([](int32_t i) { return i % 32 < 16 ? 0x0000FF : 0x00FF00; })},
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
