// What the picture forms share: how they word a fault.
#pragma once

#include "picture_io.h"

#include <cstdio>
#include <string>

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

inline constexpr int32_t channelCount = 3;
inline constexpr int32_t maxChannel = 255;
