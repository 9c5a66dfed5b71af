// Generated pictures that reach the edges of the model.
#pragma once

#include "picture_io.h"

#include <png.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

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

// A PNG written by libpng's own simplified writer, in `format`: 8-bit or
// 16-bit (linear) RGBA, opaque but for pixel 5 which gets `alphaAt5`, or a
// palette of the picture's colours.
inline std::string pngByLibpng(const Picture& picture, png_uint_32 format,
                               png_uint_16 alphaAt5 = 0xFF)
{
    using PictureModel::channel;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = PictureModel::pictureWidth;
    image.height = PictureModel::pictureHeight;
    image.format = format;
    const bool wide = (format & PNG_FORMAT_FLAG_LINEAR) != 0;
    std::vector<png_uint_16> samples;
    std::vector<png_byte> colourMap;
    std::map<Colour, png_uint_16> index;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        const Colour colour = picture.pixels[i];
        if ((format & PNG_FORMAT_FLAG_COLORMAP) != 0) {
            if (index.emplace(colour, png_uint_16(index.size())).second) {
                for (int32_t c = 0; c < 3; ++c) {
                    colourMap.push_back(png_byte(channel(colour, c)));
                }
            }
            samples.push_back(index[colour]);
            continue;
        }
        for (int32_t c = 0; c < 3; ++c) {
            samples.push_back(png_uint_16(channel(colour, c) * (wide ? 257 : 1)));
        }
        samples.push_back(i == 5 ? alphaAt5 : wide ? 0xFFFF : 0xFF);
    }
    image.colormap_entries = png_uint_32(index.size());
    std::vector<png_byte> narrow(samples.begin(), samples.end());
    const void* pixels = wide ? static_cast<const void*>(samples.data()) : narrow.data();
    png_alloc_size_t size = 65536;
    std::string png(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, colourMap.data()) == 0) {
        return {};
    }
    png.resize(size);
    return png;
}
