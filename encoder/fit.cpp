#include "fit.h"

#include <algorithm>
#include <vector>

namespace picturetext {

namespace {

using PictureModel::channel;
using PictureModel::channelCount;
using PictureModel::colourOf;
using PictureModel::pictureHeight;
using PictureModel::pictureWidth;

constexpr int64_t opaque = 255;

// The input pixels under each output pixel along one axis, with the length
// of their overlap. Source pixel s covers [s * size, (s + 1) * size) and
// output pixel o covers [o * span, (o + 1) * span) in units of 1 / size of
// a source pixel, so every overlap is a whole number and the weights of each
// output pixel add up to `span`.
struct Tap {
    int32_t source;
    int64_t weight;
};

std::vector<std::vector<Tap>> tapsFor(int32_t first, int32_t span, int32_t size)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(size));
    for (int32_t o = 0; o < size; ++o) {
        const int64_t begin = int64_t(o) * span;
        const int64_t end = begin + span;
        for (int64_t s = begin / size; s * size < end; ++s) {
            const int64_t overlap = std::min(end, (s + 1) * size) - std::max(begin, s * size);
            taps[size_t(o)].push_back({first + int32_t(s), overlap});
        }
    }
    return taps;
}

// Luma in 0 ... 255 from the Rec. 709 weights, in integers.
int32_t luma(int32_t r, int32_t g, int32_t b)
{
    return (2126 * r + 7152 * g + 722 * b + 5000) / 10000;
}

// Black unless more of the opaque picture is near black than near white:
// black costs nothing to code (a slot always offers it), so it is kept
// wherever the picture stays visible on it.
Colour visibleBackground(const uint8_t* pixels, int64_t count, int32_t channels)
{
    constexpr int32_t near = 48;
    int64_t nearBlack = 0;
    int64_t nearWhite = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * channels;
        const int64_t alpha = channels == 4 ? p[3] : opaque;
        const int32_t y = luma(p[0], p[1], p[2]);
        nearBlack += y < near ? alpha : 0;
        nearWhite += y > 255 - near ? alpha : 0;
    }
    return nearBlack > nearWhite ? colourOf(255, 255, 255) : 0;
}

} // namespace

Colour fitPicture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                  const FitOptions& options, PictureStore& picture)
{
    const Colour background = options.background == autoBackground
                                  ? visibleBackground(pixels, int64_t(width) * height, channels)
                                  : options.background;
    // The part of the input used and the part of the square it fills.
    int32_t x0 = 0, y0 = 0, usedWidth = width, usedHeight = height;
    int32_t left = 0, top = 0, fillWidth = pictureWidth, fillHeight = pictureHeight;
    if (options.fit == Fit::cover) {
        const int32_t side = std::min(width, height);
        x0 = (width - side) / 2;
        y0 = (height - side) / 2;
        usedWidth = usedHeight = side;
    } else if (options.fit == Fit::contain && width != height) {
        // The longer side fills the square; the shorter keeps the proportion,
        // rounded, and at least one pixel.
        if (width > height) {
            fillHeight = std::max<int32_t>(
                1, int32_t((int64_t(pictureHeight) * height * 2 + width) / (2 * int64_t(width))));
            top = (pictureHeight - fillHeight) / 2;
        } else {
            fillWidth = std::max<int32_t>(
                1, int32_t((int64_t(pictureWidth) * width * 2 + height) / (2 * int64_t(height))));
            left = (pictureWidth - fillWidth) / 2;
        }
    }
    const auto columns = tapsFor(x0, usedWidth, fillWidth);
    const auto rows = tapsFor(y0, usedHeight, fillHeight);
    picture.pixels.fill(background);
    for (int32_t oy = 0; oy < fillHeight; ++oy) {
        for (int32_t ox = 0; ox < fillWidth; ++ox) {
            // Colour weighted by coverage and alpha, and alpha by coverage:
            // averaging premultiplied colour and then flattening is the same
            // as flattening every pixel first.
            int64_t sum[channelCount] = {};
            int64_t alphaSum = 0;
            for (const Tap& row : rows[size_t(oy)]) {
                const uint8_t* line = pixels + (int64_t(row.source) * width) * channels;
                for (const Tap& column : columns[size_t(ox)]) {
                    const uint8_t* p = line + int64_t(column.source) * channels;
                    const int64_t alpha = channels == 4 ? p[3] : opaque;
                    const int64_t weight = row.weight * column.weight;
                    for (int32_t c = 0; c < channelCount; ++c) {
                        sum[c] += weight * alpha * p[c];
                    }
                    alphaSum += weight * alpha;
                }
            }
            const int64_t total = opaque * usedWidth * usedHeight;
            int32_t value[channelCount];
            for (int32_t c = 0; c < channelCount; ++c) {
                const int64_t flat = sum[c] + (total - alphaSum) * channel(background, c);
                value[c] = int32_t((flat + total / 2) / total);
            }
            picture.pixels[size_t((top + oy) * pictureWidth + left + ox)] =
                colourOf(value[0], value[1], value[2]);
        }
    }
    return background;
}

} // namespace picturetext
