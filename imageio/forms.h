// What the picture forms share: how they word a fault, and what they tell
// of the pixels they read.
#pragma once

#include "picture_io.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace picturetext {

template <typename... Args> std::string format(const char* pattern, Args... args)
{
    char line[256];
    std::snprintf(line, sizeof line, pattern, args...);
    return line;
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

using PictureModel::channelCount;
inline constexpr int32_t maxChannel = 255;

// Whether any two pixels differ; fully transparent pixels are all alike.
inline bool severalColours(const uint8_t* pixels, int64_t count, int32_t channels)
{
    const auto key = [&](int64_t i) {
        const uint8_t* p = pixels + i * channels;
        if (channels == channelCount + 1 && p[channelCount] == 0) {
            return uint32_t(0);
        }
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
               uint32_t(channels == channelCount + 1 ? p[channelCount] : maxChannel) << 24;
    };
    for (int64_t i = 1; i < count; ++i) {
        if (key(i) != key(0)) {
            return true;
        }
    }
    return false;
}

} // namespace picturetext
