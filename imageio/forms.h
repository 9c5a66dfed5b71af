// What the picture forms share: how they word a fault.
#pragma once

#include "picture_io.h"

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

} // namespace picturetext
