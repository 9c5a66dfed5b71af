// Generated pictures that reach the edges of the model.
#pragma once

#include "picture_io.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace picturetext {

struct NamedPicture {
    std::string name;
    Picture picture;
};

// The index-th of a run of colours, none of them 0 and no two alike for
// the first 93 indices, spread over the whole 24 bits.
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

// 0 and `colours` distinct colours besides it, taken in turn pixel by pixel:
// with 93, every colour the model can hold beside 0.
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

} // namespace picturetext
