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

// Weights are fixed point with this many fractional bits: each is within
// 2^-15 of the kernel's share.
constexpr int weightBits = 14;
constexpr int64_t one = int64_t(1) << weightBits;

// Past this reduction the weights' rounding adds up to more than a level of
// colour, so the input is first brought to at most this many pixels a side
// for each output pixel by the plain mean of blocks of pixels. Below it the
// blocks are single pixels.
constexpr int64_t maxReduction = 256;

// The blocks' means have this many fractional bits, so that a mean over many
// pixels keeps the precision of its sum. A mean (255 x 255 x 2^8 at most)
// times a weight, summed over every tap across, times a weight, summed over
// every tap down, stays inside 64 bits.
constexpr int meanBits = 8;

// The Lanczos-3 kernel, sinc(x) sinc(x / 3), at x = i / 32 for i in 0 ... 96
// (it is 0 from 3 on), times 2^14 and rounded. Between samples it is read
// linearly, which is within 0.05% of the kernel's peak. A table of
// integers, rather than sin() at run time, gives the same weights on every
// compiler and target.
constexpr int32_t lobes = 3;
constexpr int32_t samplesPerUnit = 32;
constexpr int32_t lanczos3[lobes * samplesPerUnit + 1] = {
    16384, 16355, 16267, 16122, 15921, 15664, 15354, 14993, 14583, 14128, 13630, 13093, 12521,
    11917, 11287, 10633, 9960,  9273,  8576,  7874,  7170,  6470,  5776,  5094,  4427,  3778,
    3151,  2549,  1975,  1431,  919,   442,   0,     -405,  -772,  -1101, -1391, -1643, -1858,
    -2035, -2177, -2284, -2358, -2400, -2413, -2398, -2359, -2296, -2213, -2113, -1996, -1867,
    -1728, -1580, -1426, -1269, -1111, -953,  -798,  -646,  -501,  -362,  -232,  -111,  0,
    100,   190,   268,   335,   390,   435,   468,   492,   506,   511,   507,   497,   479,
    457,   429,   398,   365,   329,   292,   256,   219,   184,   151,   121,   93,    68,
    47,    30,    17,    7,     2,     0};

// The kernel at `distance / scale`, in units of 2^-14.
int64_t kernelAt(int64_t distance, int64_t scale)
{
    const int64_t at = (distance < 0 ? -distance : distance) * samplesPerUnit;
    const int64_t i = at / scale;
    const int64_t below = lanczos3[i];
    return below + (lanczos3[i + 1] - below) * (at % scale) / scale;
}

int64_t floorDivide(int64_t a, int64_t b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

int32_t ceilDivide(int64_t a, int64_t b)
{
    return int32_t((a + b - 1) / b);
}

// The side of the blocks `used` input pixels are averaged in before `size`
// output pixels are resampled from them.
int32_t blockSide(int32_t used, int32_t size)
{
    return ceilDivide(used, size * maxReduction);
}

// `sum` / `count` with meanBits fractional bits, rounded, without the sum's
// shift leaving 64 bits.
int64_t meanOf(int64_t sum, int64_t count)
{
    const int64_t whole = sum / count;
    return (whole << meanBits) +
           ((sum - whole * count) * (int64_t(1) << meanBits) + count / 2) / count;
}

// The input samples that make each output pixel along one axis, with their
// weights. The `used` input samples are resampled to `size`
// output pixels with the kernel stretched by the reduction (so it spans
// 2 x 3 output pixels whatever the reduction, and every input pixel counts),
// or not stretched when growing. Positions are measured in units of
// 1 / (2 x size) of an input pixel, where all pixel centres are whole
// numbers: input pixel s is centred at (2 s + 1) size and output pixel o at
// (2 o + 1) used. Taps past the ends read the edge pixel. Each output's
// weights add up to exactly 2^14, the rounding left on its largest tap, so
// a flat picture stays exactly flat and 32 pixels to 32 are copied.
struct Taps {
    int32_t first;                // the input sample of weights[0]; the rest follow it
    std::vector<int32_t> weights; // each within 2^15 either way
};

std::vector<Taps> tapsFor(int32_t used, int32_t size)
{
    const int64_t scale = 2 * int64_t(std::max(used, size)); // one kernel unit
    const int64_t reach = lobes * scale;
    std::vector<Taps> taps(static_cast<size_t>(size));
    std::vector<int64_t> raw;
    for (int32_t o = 0; o < size; ++o) {
        const int64_t centre = (2 * int64_t(o) + 1) * used;
        const int64_t from = floorDivide(centre - reach - size, 2 * int64_t(size)) + 1;
        const int64_t lowest = std::max<int64_t>(from, 0);
        raw.clear();
        int64_t sum = 0;
        for (int64_t s = from; (2 * s + 1) * size - centre < reach; ++s) {
            const int64_t weight = kernelAt((2 * s + 1) * size - centre, scale);
            const size_t i = size_t(std::clamp<int64_t>(s, 0, used - 1) - lowest);
            raw.resize(std::max(raw.size(), i + 1));
            raw[i] += weight;
            sum += weight;
        }
        Taps& out = taps[size_t(o)];
        out.first = int32_t(lowest);
        int32_t total = 0;
        for (const int64_t weight : raw) {
            const int64_t rounded = ((weight < 0 ? -weight : weight) * one + sum / 2) / sum;
            out.weights.push_back(int32_t(weight < 0 ? -rounded : rounded));
            total += out.weights.back();
        }
        *std::max_element(out.weights.begin(), out.weights.end()) += int32_t(one) - total;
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
    const int32_t blockWidth = blockSide(usedWidth, fillWidth);
    const int32_t blockHeight = blockSide(usedHeight, fillHeight);
    const int32_t blocksAcross = ceilDivide(usedWidth, blockWidth);
    const int32_t blocksDown = ceilDivide(usedHeight, blockHeight);
    const auto columns = tapsFor(blocksAcross, fillWidth);
    const auto rows = tapsFor(blocksDown, fillHeight);
    // Colour is premultiplied by alpha, so transparent colour does not bleed
    // in, and flattened over the background only at the end, unclamped, so
    // that resampling and then flattening is flattening every pixel first.
    // Each row of blocks is summed from its input rows, resampled across,
    // then added into every output row it weighs in: no more than a row of
    // blocks is held.
    constexpr int32_t planes = channelCount + 1; // the colour, then alpha
    std::vector<int64_t> blockSums(size_t(blocksAcross) * planes);
    std::vector<int64_t> across(size_t(fillWidth) * planes);
    std::vector<int64_t> sums(size_t(fillHeight) * size_t(fillWidth) * planes);
    int32_t firstRow = 0; // the first output row the row of blocks can reach
    for (int32_t by = 0; by < blocksDown; ++by) {
        const int32_t rowsIn = std::min(blockHeight, usedHeight - by * blockHeight);
        std::fill(blockSums.begin(), blockSums.end(), 0);
        for (int32_t y = y0 + by * blockHeight; y < y0 + by * blockHeight + rowsIn; ++y) {
            const uint8_t* p = pixels + (int64_t(y) * width + x0) * channels;
            int64_t* sum = blockSums.data();
            for (int32_t x = 0, inBlock = 0; x < usedWidth; ++x, p += channels) {
                if (inBlock == blockWidth) {
                    sum += planes;
                    inBlock = 0;
                }
                ++inBlock;
                const int64_t alpha = channels == 4 ? p[3] : opaque;
                for (int32_t c = 0; c < channelCount; ++c) {
                    sum[c] += alpha * p[c];
                }
                sum[channelCount] += alpha;
            }
        }
        // Each block as the mean of its pixels, the last ones in a row or
        // column perhaps narrower than the rest.
        for (int32_t bx = 0; bx < blocksAcross; ++bx) {
            const int64_t count =
                int64_t(std::min(blockWidth, usedWidth - bx * blockWidth)) * rowsIn;
            for (int32_t c = 0; c < planes; ++c) {
                int64_t& value = blockSums[size_t(bx) * planes + size_t(c)];
                value = count == 1 ? value << meanBits : meanOf(value, count);
            }
        }
        std::fill(across.begin(), across.end(), 0);
        for (int32_t ox = 0; ox < fillWidth; ++ox) {
            const Taps& column = columns[size_t(ox)];
            const int64_t* in = &blockSums[size_t(column.first) * planes];
            for (const int32_t weight : column.weights) {
                for (int32_t c = 0; c < planes; ++c) {
                    across[size_t(ox) * planes + size_t(c)] += weight * *in++;
                }
            }
        }
        while (rows[size_t(firstRow)].first + int32_t(rows[size_t(firstRow)].weights.size()) <=
               by) {
            ++firstRow;
        }
        for (int32_t oy = firstRow; oy < fillHeight && rows[size_t(oy)].first <= by; ++oy) {
            const int64_t weight = rows[size_t(oy)].weights[size_t(by - rows[size_t(oy)].first)];
            int64_t* out = &sums[size_t(oy) * size_t(fillWidth) * planes];
            for (size_t i = 0; i < across.size(); ++i) {
                out[i] += weight * across[i];
            }
        }
    }
    picture.pixels.fill(background);
    // Both weights come to 2^14 per output, and alpha to 255.
    constexpr int64_t total = (opaque << meanBits) * one * one;
    for (int32_t oy = 0; oy < fillHeight; ++oy) {
        for (int32_t ox = 0; ox < fillWidth; ++ox) {
            const int64_t* sum = &sums[(size_t(oy) * size_t(fillWidth) + size_t(ox)) * planes];
            // The kernel's negative lobes can take alpha and colour past
            // their range: the flattened colour is clamped to its range,
            // as it would be had every pixel been flattened first.
            const int64_t alpha = sum[channelCount];
            int32_t value[channelCount];
            for (int32_t c = 0; c < channelCount; ++c) {
                const int64_t flat = sum[c] + (total - alpha) * channel(background, c);
                value[c] =
                    int32_t(std::clamp<int64_t>(floorDivide(flat + total / 2, total), 0, 255));
            }
            picture.pixels[size_t(top + oy) * pictureWidth + size_t(left + ox)] =
                colourOf(value[0], value[1], value[2]);
        }
    }
    return background;
}

} // namespace picturetext
