#include "palette.h"

#include "score.h"

#include <algorithm>
#include <array>
#include <limits>

namespace picturetext {

namespace Palette {

namespace {

using PictureModel::channelCount;
using PictureModel::pixelCount;

// A palette without 0 and without repeats, in a fixed order.
std::vector<Colour> clean(std::vector<Colour> palette)
{
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    palette.erase(std::remove(palette.begin(), palette.end(), 0), palette.end());
    return palette;
}

struct Box {
    int32_t begin, end;
};

// Squared deviations from the mean, times the count, of one channel of
// pixels summing to `sum` and whose squares sum to `squares`.
int64_t spread(int64_t count, int64_t sum, int64_t squares)
{
    return count * squares - sum * sum;
}

// The sums over a run of pixels that a box's squared error comes from.
struct Moments {
    int64_t count = 0;
    int64_t sum[channelCount] = {};
    int64_t squares[channelCount] = {};
    void add(Colour colour)
    {
        for (int32_t c = 0; c < channelCount; ++c) {
            const int64_t value = PictureModel::channel(colour, c);
            sum[c] += value;
            squares[c] += value * value;
        }
        ++count;
    }
    // The squared error of the pixels about their mean, rounded up: any two
    // colours apart give more than none.
    int64_t error() const
    {
        int64_t total = 0;
        for (int32_t c = 0; c < channelCount; ++c) {
            total += spread(count, sum[c], squares[c]);
        }
        return count > 0 ? (total + count - 1) / count : 0;
    }
};

Moments momentsOf(const std::vector<Colour>& pixels, const Box& box)
{
    Moments moments;
    for (int32_t i = box.begin; i < box.end; ++i) {
        moments.add(pixels[i]);
    }
    return moments;
}

// Sorts the box along its channel of most spread and cuts it where the two
// halves' squared errors add up to least. A cut at the median, by the
// channel's range, leaves a smooth gradient with too few levels on its long
// side; this one follows the error.
int32_t cut(std::vector<Colour>& pixels, const Box& box, const Moments& whole)
{
    int32_t channel = 0;
    for (int32_t c = 1; c < channelCount; ++c) {
        if (spread(whole.count, whole.sum[c], whole.squares[c]) >
            spread(whole.count, whole.sum[channel], whole.squares[channel])) {
            channel = c;
        }
    }
    std::sort(pixels.begin() + box.begin, pixels.begin() + box.end, [&](Colour a, Colour b) {
        const int32_t ca = PictureModel::channel(a, channel);
        const int32_t cb = PictureModel::channel(b, channel);
        return ca != cb ? ca < cb : a < b;
    });
    // The halves' error is the box's squares less sum^2 / count of each half
    // and channel: the cut keeps the most of the latter.
    int32_t chosen = (box.begin + box.end) / 2;
    int64_t kept = -1;
    Moments left;
    for (int32_t i = box.begin; i + 1 < box.end; ++i) {
        left.add(pixels[i]);
        if (PictureModel::channel(pixels[i], channel) ==
            PictureModel::channel(pixels[i + 1], channel)) {
            continue;
        }
        const int64_t rightCount = whole.count - left.count;
        int64_t sum = 0;
        for (int32_t c = 0; c < channelCount; ++c) {
            const int64_t rightSum = whole.sum[c] - left.sum[c];
            sum += left.sum[c] * left.sum[c] / left.count + rightSum * rightSum / rightCount;
        }
        if (sum > kept) {
            kept = sum;
            chosen = i + 1;
        }
    }
    return chosen;
}

std::vector<Colour> varianceCut(const PictureStore& input, int32_t size)
{
    std::vector<Colour> pixels(input.pixels.begin(), input.pixels.end());
    std::vector<Box> boxes{{0, pixelCount}};
    std::vector<Moments> moments{momentsOf(pixels, boxes[0])};
    while (static_cast<int32_t>(boxes.size()) < size) {
        size_t chosen = 0;
        for (size_t b = 1; b < boxes.size(); ++b) {
            if (moments[b].error() > moments[chosen].error()) {
                chosen = b;
            }
        }
        if (moments[chosen].error() == 0) {
            break;
        }
        const Box box = boxes[chosen];
        const int32_t middle = cut(pixels, box, moments[chosen]);
        boxes[chosen] = {box.begin, middle};
        boxes.push_back({middle, box.end});
        moments[chosen] = momentsOf(pixels, boxes[chosen]);
        moments.push_back(momentsOf(pixels, boxes.back()));
    }
    std::vector<Colour> palette;
    for (const Box& box : boxes) {
        ColourSum sum;
        for (int32_t i = box.begin; i < box.end; ++i) {
            sum.add(pixels[i]);
        }
        palette.push_back(sum.mean());
    }
    return palette;
}

} // namespace

Colour ColourSum::mean() const
{
    int32_t c[channelCount];
    for (int32_t k = 0; k < channelCount; ++k) {
        c[k] = static_cast<int32_t>((sum[k] + count / 2) / count);
    }
    return PictureModel::colourOf(c[0], c[1], c[2]);
}

void ColourSum::add(Colour colour)
{
    for (int32_t k = 0; k < channelCount; ++k) {
        sum[k] += PictureModel::channel(colour, k);
    }
    ++count;
}

std::vector<Colour> distinctColours(const PictureStore& picture)
{
    std::vector<Colour> seen(picture.pixels.begin(), picture.pixels.end());
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    return seen;
}

ColourIndex indexColours(const PictureStore& picture)
{
    // The pixels by colour: the colour above the pixel's index.
    constexpr int32_t indexBits = 16;
    constexpr uint64_t indexMask = (uint64_t{1} << indexBits) - 1;
    static_assert(pixelCount <= indexMask + 1);
    std::array<uint64_t, pixelCount> byColour{};
    for (int32_t i = 0; i < pixelCount; ++i) {
        byColour[i] = uint64_t{static_cast<uint32_t>(picture.pixels[i])} << indexBits |
                      static_cast<uint32_t>(i);
    }
    std::sort(byColour.begin(), byColour.end());
    ColourIndex index{};
    for (const uint64_t key : byColour) {
        const auto i = static_cast<int32_t>(key & indexMask);
        const Colour colour = picture.pixels[i];
        if (index.colours.empty() || colour != index.colours.back()) {
            index.colours.push_back(colour);
        }
        index.of[i] = static_cast<uint16_t>(index.colours.size() - 1);
    }
    return index;
}

std::vector<Colour> seed(const PictureStore& input)
{
    std::vector<Colour> colours = clean(distinctColours(input));
    if (static_cast<int32_t>(colours.size()) <= maxSize) {
        return colours;
    }
    // A few colours too many: the rest kept exactly beats clusters of all.
    if (static_cast<int32_t>(colours.size()) <= maxSize + mergedColours) {
        return merged(input, maxSize);
    }
    return cluster(input, maxSize);
}

std::vector<Colour> coloursWithBlack(const PictureStore& picture)
{
    std::vector<Colour> colours = distinctColours(picture);
    if (colours.front() != 0) {
        colours.insert(colours.begin(), 0); // sorted, 0 comes first
    }
    return colours;
}

std::vector<Colour> merged(const PictureStore& input, int32_t size)
{
    std::vector<Colour> colours = coloursWithBlack(input);
    std::vector<int32_t> counts(colours.size());
    for (const Colour pixel : input.pixels) {
        ++counts[std::lower_bound(colours.begin(), colours.end(), pixel) - colours.begin()];
    }
    // colours[0] is 0, no palette entry, but it takes what merges into it.
    while (static_cast<int32_t>(colours.size()) - 1 > std::max(size, 0)) {
        size_t rarest = 1;
        for (size_t k = 2; k < colours.size(); ++k) {
            if (counts[k] < counts[rarest]) {
                rarest = k;
            }
        }
        size_t nearest = 0;
        for (size_t k = 1; k < colours.size(); ++k) {
            if (k != rarest && Score::squaredError(colours[k], colours[rarest]) <
                                   Score::squaredError(colours[nearest], colours[rarest])) {
                nearest = k;
            }
        }
        counts[nearest] += counts[rarest];
        colours.erase(colours.begin() + static_cast<ptrdiff_t>(rarest));
        counts.erase(counts.begin() + static_cast<ptrdiff_t>(rarest));
    }
    colours.erase(colours.begin());
    return colours;
}

std::vector<Colour> cluster(const PictureStore& input, int32_t size)
{
    std::vector<Colour> palette = varianceCut(input, size);
    const ColourIndex index = indexColours(input);
    // The palette colour nearest each input colour.
    std::vector<size_t> nearest(index.colours.size());
    constexpr int32_t lloydSteps = 4;
    for (int32_t step = 0; step < lloydSteps; ++step) {
        std::vector<ColourSum> sums(palette.size());
        for (size_t c = 0; c < index.colours.size(); ++c) {
            int32_t bestError = std::numeric_limits<int32_t>::max();
            for (size_t k = 0; k < palette.size(); ++k) {
                const int32_t error = Score::squaredError(index.colours[c], palette[k]);
                if (error < bestError) {
                    bestError = error;
                    nearest[c] = k;
                }
            }
        }
        for (int32_t i = 0; i < pixelCount; ++i) {
            sums[nearest[index.of[i]]].add(input.pixels[i]);
        }
        bool moved = false;
        for (size_t k = 0; k < palette.size(); ++k) {
            if (sums[k].count > 0) {
                const Colour mean = sums[k].mean();
                moved = moved || mean != palette[k];
                palette[k] = mean;
            }
        }
        // The next step would sort the pixels the same way again.
        if (!moved) {
            break;
        }
    }
    return clean(std::move(palette));
}

std::vector<Colour> means(const PictureStore& input, const std::vector<Colour>& colours,
                          const std::array<uint8_t, pixelCount>& taken)
{
    std::vector<ColourSum> sums(colours.size());
    for (int32_t i = 0; i < pixelCount; ++i) {
        sums[taken[i]].add(input.pixels[i]);
    }
    std::vector<Colour> palette;
    for (size_t k = 0; k < colours.size(); ++k) {
        if (colours[k] != 0 && sums[k].count > 0) {
            palette.push_back(sums[k].mean());
        }
    }
    return clean(std::move(palette));
}

} // namespace Palette

} // namespace picturetext
