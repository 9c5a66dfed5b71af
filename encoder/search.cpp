#include "search.h"

#include "polish.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace picturetext {

namespace Search {

namespace {

using PictureModel::maxSlots;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// Bits are counted in 1/1024 bit, so that every cost is an integer.
constexpr int32_t bitScale = 1024;
constexpr int32_t fractionBits = 10;
// A cost is squaredError * errorWeight + lambda * bits (in 1/1024 bit):
// lambda is the squared error one bit is worth, in sixteenths.
constexpr int64_t errorWeight = int64_t{16} * bitScale;
constexpr int64_t maxLambda = int64_t{1} << 30;
// Escape colours are palette entries; 0 needs none, slot 2 offers it.
constexpr int32_t maxPalette = maxSlots - PictureModel::fixedSlots;
// Inputs with up to this many colours more than a palette holds are seeded
// by merging their rarest colours.
constexpr int32_t mergedColours = 8;
constexpr int32_t channels = PictureModel::channelCount;

// -log2(p / 32768) in 1/1024 bit for p in 1 ... 32768, by repeated squaring
// in integers so that every target counts the same bits.
const std::array<int32_t, RangeCoder::probabilityScale + 1>& bitCosts()
{
    static const auto table = [] {
        std::array<int32_t, RangeCoder::probabilityScale + 1> costs{};
        for (int32_t p = 1; p <= RangeCoder::probabilityScale; ++p) {
            int32_t whole = 0;
            while ((p >> (whole + 1)) != 0) {
                ++whole;
            }
            // The mantissa p / 2^whole in [1, 2), with 30 fraction bits.
            constexpr int32_t mantissaBits = 30;
            uint64_t mantissa = (uint64_t{static_cast<uint32_t>(p)} << mantissaBits) >> whole;
            int32_t fraction = 0;
            for (int32_t b = 0; b < fractionBits; ++b) {
                mantissa = (mantissa * mantissa) >> mantissaBits;
                fraction *= 2;
                if (mantissa >= (uint64_t{2} << mantissaBits)) {
                    mantissa >>= 1;
                    ++fraction;
                }
            }
            costs[p] = RangeCoder::probabilityBits * bitScale - (whole * bitScale + fraction);
        }
        return costs;
    }();
    return table;
}

// The bits of a decision under p, the chance of a 0 (a rejected slot).
int32_t rejectBits(Probability p)
{
    return bitCosts()[p];
}
int32_t acceptBits(Probability p)
{
    return bitCosts()[RangeCoder::probabilityScale - p];
}

int32_t squaredError(Colour a, Colour b)
{
    int32_t sum = 0;
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t d = PictureModel::channel(a, c) - PictureModel::channel(b, c);
        sum += d * d;
    }
    return sum;
}

int64_t squaredError(const PictureStore& a, const PictureStore& b)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < pixelCount; ++i) {
        sum += squaredError(a.pixels[i], b.pixels[i]);
    }
    return sum;
}

// Distinct colours in first-seen order.
std::vector<Colour> distinctColours(const PictureStore& picture)
{
    std::vector<Colour> seen(picture.pixels.begin(), picture.pixels.end());
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    return seen;
}

// The length of the picture's exact text, 0 when it needs a 97th slot.
size_t textLength(const PictureStore& picture)
{
    RangeEncoder counter{nullptr, 0};
    CandidateSlots slots;
    if (PictureModel::encodePicture(counter, slots, picture) != pixelCount) {
        return 0;
    }
    return counter.length;
}

std::string textOf(const PictureStore& picture, size_t length)
{
    std::string text(length, ' ');
    RangeEncoder encoder{text.data(), text.size()};
    CandidateSlots slots;
    PictureModel::encodePicture(encoder, slots, picture);
    return text;
}

// Sums of the input pixels that share a colour, to move it to their mean.
struct ColourSum {
    int64_t sum[channels] = {};
    int64_t count = 0;
    Colour mean() const
    {
        int32_t c[channels];
        for (int32_t k = 0; k < channels; ++k) {
            c[k] = static_cast<int32_t>((sum[k] + count / 2) / count);
        }
        return PictureModel::colourOf(c[0], c[1], c[2]);
    }
    void add(Colour colour)
    {
        for (int32_t k = 0; k < channels; ++k) {
            sum[k] += PictureModel::channel(colour, k);
        }
        ++count;
    }
};

// A palette without 0 and without repeats, in a fixed order.
std::vector<Colour> cleanPalette(std::vector<Colour> palette)
{
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    palette.erase(std::remove(palette.begin(), palette.end(), 0), palette.end());
    return palette;
}

// Seeds up to `size` colours by median cut, splitting the box with the
// widest channel at its median, then moves them by Lloyd steps.
std::vector<Colour> clusterPalette(const PictureStore& input, int32_t size)
{
    std::vector<Colour> pixels(input.pixels.begin(), input.pixels.end());
    struct Box {
        int32_t begin, end;
    };
    std::vector<Box> boxes{{0, pixelCount}};
    auto widest = [&](const Box& box, int32_t& channelIndex) {
        int32_t best = -1;
        for (int32_t c = 0; c < channels; ++c) {
            int32_t lo = 255;
            int32_t hi = 0;
            for (int32_t i = box.begin; i < box.end; ++i) {
                lo = std::min(lo, PictureModel::channel(pixels[i], c));
                hi = std::max(hi, PictureModel::channel(pixels[i], c));
            }
            if (hi - lo > best) {
                best = hi - lo;
                channelIndex = c;
            }
        }
        return best;
    };
    while (static_cast<int32_t>(boxes.size()) < size) {
        int32_t chosen = -1;
        int32_t chosenChannel = 0;
        int64_t chosenScore = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            int32_t c = 0;
            const int64_t score = int64_t{widest(boxes[b], c)} * (boxes[b].end - boxes[b].begin);
            if (score > chosenScore) {
                chosenScore = score;
                chosen = static_cast<int32_t>(b);
                chosenChannel = c;
            }
        }
        if (chosen < 0) {
            break;
        }
        const Box box = boxes[chosen];
        std::sort(pixels.begin() + box.begin, pixels.begin() + box.end, [&](Colour a, Colour b) {
            const int32_t ca = PictureModel::channel(a, chosenChannel);
            const int32_t cb = PictureModel::channel(b, chosenChannel);
            return ca != cb ? ca < cb : a < b;
        });
        const int32_t middle = (box.begin + box.end) / 2;
        boxes[chosen] = {box.begin, middle};
        boxes.push_back({middle, box.end});
    }
    std::vector<Colour> palette;
    for (const Box& box : boxes) {
        ColourSum sum;
        for (int32_t i = box.begin; i < box.end; ++i) {
            sum.add(pixels[i]);
        }
        palette.push_back(sum.mean());
    }
    constexpr int32_t lloydSteps = 4;
    for (int32_t step = 0; step < lloydSteps; ++step) {
        std::vector<ColourSum> sums(palette.size());
        for (const Colour pixel : input.pixels) {
            size_t best = 0;
            int32_t bestError = std::numeric_limits<int32_t>::max();
            for (size_t k = 0; k < palette.size(); ++k) {
                const int32_t error = squaredError(pixel, palette[k]);
                if (error < bestError) {
                    bestError = error;
                    best = k;
                }
            }
            sums[best].add(pixel);
        }
        for (size_t k = 0; k < palette.size(); ++k) {
            if (sums[k].count > 0) {
                palette[k] = sums[k].mean();
            }
        }
    }
    return cleanPalette(std::move(palette));
}

// Moves every colour but 0 of `picture` to the mean of the input pixels
// that took it.
std::vector<Colour> meanPalette(const PictureStore& input, const PictureStore& picture)
{
    std::vector<Colour> colours = distinctColours(picture);
    std::vector<ColourSum> sums(colours.size());
    for (int32_t i = 0; i < pixelCount; ++i) {
        const auto at = std::lower_bound(colours.begin(), colours.end(), picture.pixels[i]);
        sums[at - colours.begin()].add(input.pixels[i]);
    }
    std::vector<Colour> palette;
    for (size_t k = 0; k < colours.size(); ++k) {
        if (colours[k] != 0) {
            palette.push_back(sums[k].mean());
        }
    }
    return cleanPalette(std::move(palette));
}

struct Settings {
    int32_t beamWidth;
    // How many of the nearest unused palette colours an escape may take.
    int32_t escapeChoices;
    // An escape's 24 bits are counted at escapeSixteenths / 16 of their
    // worth: the colour, once a slot, pays for itself again in later pixels.
    int32_t escapeSixteenths;
    int32_t meanSteps;
    int32_t reseedSteps;
    // Reseeded palettes tried: as many colours as the best picture has,
    // then one more, then one fewer, and so on.
    int32_t reseeds;
};

// One path through the picture: the model's state after its pixels.
struct BeamState {
    CandidateSlots slots;
    // The last row of pixels, pixel i at i % 32; slots 0 and 1 come from it.
    std::array<Colour, pictureWidth> recent{};
    std::array<uint64_t, 2> escaped{}; // palette entries already slots
    int64_t cost = 0;
};

struct Child {
    int64_t cost;
    int32_t parent;
    int32_t slot; // the accepted slot, or slotCount for an escape
    int32_t paletteIndex;
    bool operator<(const Child& other) const
    {
        if (cost != other.cost) {
            return cost < other.cost;
        }
        if (parent != other.parent) {
            return parent < other.parent;
        }
        if (slot != other.slot) {
            return slot < other.slot;
        }
        return paletteIndex < other.paletteIndex;
    }
};

class Pass {
public:
    Pass(const PictureStore& input, const std::vector<Colour>& palette, const Settings& settings)
        : input(input), palette(palette), settings(settings), nearest(pixelCount * palette.size())
    {
        std::vector<int32_t> order(palette.size());
        for (int32_t i = 0; i < pixelCount; ++i) {
            for (size_t k = 0; k < order.size(); ++k) {
                order[k] = static_cast<int32_t>(k);
            }
            const Colour pixel = input.pixels[i];
            std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                const int32_t ea = squaredError(pixel, palette[a]);
                const int32_t eb = squaredError(pixel, palette[b]);
                return ea != eb ? ea < eb : a < b;
            });
            std::copy(order.begin(), order.end(),
                      nearest.begin() + static_cast<ptrdiff_t>(i * palette.size()));
        }
    }

    // The picture of least squared error plus lambda times bits.
    PictureStore run(int64_t lambda)
    {
        const auto width = static_cast<size_t>(settings.beamWidth);
        std::vector<BeamState> beam(1);
        std::vector<BeamState> next;
        struct Step {
            int32_t parent;
            Colour colour;
        };
        std::vector<Step> trail(pixelCount * width);
        std::vector<Child> children;
        const int64_t escapeCost =
            lambda * (PictureModel::colourBits * bitScale * settings.escapeSixteenths / 16);
        for (int32_t i = 0; i < pixelCount; ++i) {
            children.clear();
            const Colour pixel = input.pixels[i];
            for (size_t b = 0; b < beam.size(); ++b) {
                BeamState& state = beam[b];
                CandidateSlots& s = state.slots;
                // The model's slots 0 and 1: the pixel before and above.
                s.slots[0] = i > 0 ? state.recent[(i - 1) % pictureWidth] : 0;
                s.slots[1] = i >= pictureWidth ? state.recent[i % pictureWidth] : 0;
                int64_t rejected = 0;
                for (int32_t k = 0; k < s.slotCount; ++k) {
                    const Colour colour = s.slots[k];
                    const Probability p = s.slotProbability[k];
                    // The encoder takes the first slot of a colour.
                    const bool first =
                        !(k >= 1 && colour == s.slots[0]) && !(k >= 2 && colour == s.slots[1]);
                    if (first) {
                        children.push_back({state.cost + squaredError(pixel, colour) * errorWeight +
                                                lambda * (rejected + acceptBits(p)),
                                            static_cast<int32_t>(b), k, -1});
                    }
                    rejected += rejectBits(p);
                }
                if (s.slotCount == maxSlots) {
                    continue;
                }
                int32_t offered = 0;
                const int32_t* order = nearest.data() + i * palette.size();
                for (size_t n = 0; n < palette.size() && offered < settings.escapeChoices; ++n) {
                    const int32_t entry = order[n];
                    if (((state.escaped[entry / 64] >> (entry % 64)) & 1) != 0) {
                        continue;
                    }
                    ++offered;
                    children.push_back({state.cost +
                                            squaredError(pixel, palette[entry]) * errorWeight +
                                            lambda * rejected + escapeCost,
                                        static_cast<int32_t>(b), s.slotCount, entry});
                }
            }
            const size_t kept = std::min(width, children.size());
            std::partial_sort(children.begin(), children.begin() + static_cast<ptrdiff_t>(kept),
                              children.end());
            next.resize(kept);
            for (size_t c = 0; c < kept; ++c) {
                const Child& child = children[c];
                BeamState& state = next[c];
                state = beam[child.parent];
                CandidateSlots& s = state.slots;
                for (int32_t k = 0; k < child.slot; ++k) {
                    s.slotProbability[k] = PictureModel::adapted(s.slotProbability[k], 0);
                }
                Colour colour = 0;
                if (child.paletteIndex >= 0) {
                    colour = palette[child.paletteIndex];
                    s.slots[s.slotCount++] = colour;
                    state.escaped[child.paletteIndex / 64] |= uint64_t{1}
                                                              << (child.paletteIndex % 64);
                } else {
                    colour = s.slots[child.slot];
                    s.slotProbability[child.slot] =
                        PictureModel::adapted(s.slotProbability[child.slot], 1);
                }
                state.recent[i % pictureWidth] = colour;
                state.cost = child.cost;
                trail[i * width + c] = {child.parent, colour};
            }
            std::swap(beam, next);
        }
        PictureStore picture;
        int32_t at = 0; // the beam is sorted: entry 0 costs least
        for (int32_t i = pixelCount - 1; i >= 0; --i) {
            const Step& step = trail[i * width + at];
            picture.pixels[i] = step.colour;
            at = step.parent;
        }
        return picture;
    }

private:
    const PictureStore& input;
    const std::vector<Colour>& palette;
    const Settings& settings;
    // For each pixel, the palette's indices from nearest to farthest.
    std::vector<int32_t> nearest;
};

struct Candidate {
    PictureStore picture;
    size_t length = 0; // 0: none yet
    int64_t error = 0;
};

Settings settingsFor(int32_t effort)
{
    effort = std::clamp(effort, 1, maxEffort);
    constexpr std::array<int32_t, maxEffort> beamWidths = {1, 2, 3, 4, 6, 8, 12, 16, 24};
    return {beamWidths[effort - 1], effort >= 4 ? 2 : 1, 1,
            effort >= 3 ? 2 : 1,    effort >= 4 ? 5 : 0, effort >= 5 ? 3 : 1};
}

// Everything a search tries at one lambda: a pass from the seed palette,
// then passes from the means of the pixels each colour took. Every picture
// met is offered to `consider`.
template <typename Consider>
void tryLambda(const PictureStore& input, const std::vector<Colour>& seed, const Settings& settings,
               int64_t lambda, Consider&& consider)
{
    std::vector<Colour> palette = seed;
    for (int32_t step = 0; step <= settings.meanSteps; ++step) {
        const PictureStore picture = Pass(input, palette, settings).run(lambda);
        const size_t length = textLength(picture);
        consider(picture, length, squaredError(input, picture));
        std::vector<Colour> moved = meanPalette(input, picture);
        if (moved.empty()) {
            break;
        }
        palette = std::move(moved);
    }
}

std::vector<Colour> seedPalette(const PictureStore& input)
{
    std::vector<Colour> colours = cleanPalette(distinctColours(input));
    if (static_cast<int32_t>(colours.size()) <= maxPalette) {
        return colours;
    }
    // A few colours too many: the rest kept exactly beats clusters of all.
    if (static_cast<int32_t>(colours.size()) <= maxPalette + mergedColours) {
        return Polish::mergedPalette(input, maxPalette);
    }
    return clusterPalette(input, maxPalette);
}

Encoding finish(const PictureStore& input, const Candidate& best)
{
    Encoding encoding{best.picture, {}, best.error, colourCount(best.picture), 0, 0};
    if (best.length > 0) {
        encoding.text = textOf(best.picture, best.length);
    } else {
        encoding.picture = PictureStore{};
        encoding.squaredError = squaredError(input, encoding.picture);
        encoding.colours = 1;
    }
    return encoding;
}

// The midpoint of lo and hi on a log scale: the integer square root of
// their product, found bit by bit.
int64_t geometricMiddle(int64_t lo, int64_t hi)
{
    const auto product = static_cast<uint64_t>(lo) * static_cast<uint64_t>(hi);
    uint64_t root = 0;
    for (uint64_t bit = uint64_t{1} << 31; bit != 0; bit >>= 1) {
        if ((root + bit) * (root + bit) <= product) {
            root += bit;
        }
    }
    return std::clamp(static_cast<int64_t>(root), lo + 1, hi - 1);
}

struct Bracket {
    int64_t lo;
    int64_t hi;
};

// Bisects lambda within `bracket` on a log scale for at most `steps` steps
// from the palette `seed`, offering every picture a pass makes to
// `consider`. When a lambda's pictures meet the target (`meets`), the next
// lambda is smaller if `metGoesLower`, larger otherwise.
template <typename Meets, typename Consider>
Bracket bisect(const PictureStore& input, const std::vector<Colour>& seed, const Settings& settings,
               Bracket bracket, int32_t steps, bool metGoesLower, Meets&& meets,
               Consider&& consider)
{
    for (int32_t step = 0; step < steps && bracket.hi - bracket.lo > 1; ++step) {
        const int64_t lambda = geometricMiddle(bracket.lo, bracket.hi);
        bool met = false;
        tryLambda(input, seed, settings, lambda,
                  [&](const PictureStore& picture, size_t length, int64_t error) {
                      met = met || (length != 0 && meets(length, error));
                      consider(picture, length, error);
                  });
        (met == metGoesLower ? bracket.hi : bracket.lo) = lambda;
    }
    return bracket;
}

constexpr int32_t bisectionSteps = 12;
// Below this many characters escapes are counted at no more than their
// rejections (measured on icons: better under it, worse above).
constexpr size_t shortBudget = 128;
// The second bisection looks within this factor of the first one's lambda.
constexpr int64_t reseedBracket = 8;

} // namespace

int32_t colourCount(const PictureStore& picture)
{
    return static_cast<int32_t>(distinctColours(picture).size());
}

size_t shortestTextLength()
{
    static const size_t length = textLength(PictureStore{});
    return length;
}

Encoding encodeWithin(const PictureStore& input, size_t maxLength, int32_t effort)
{
    Candidate best;
    Polish::Finalists finalists;
    auto consider = [&](const PictureStore& picture, size_t length, int64_t error) {
        if (length == 0 || length > maxLength) {
            return;
        }
        finalists.offer(picture, length, error);
        if (best.length == 0 || error < best.error ||
            (error == best.error && length < best.length)) {
            best = {picture, length, error};
        }
    };
    if (maxLength < shortestTextLength()) {
        return finish(input, best);
    }
    consider(PictureStore{}, shortestTextLength(), squaredError(input, PictureStore{}));
    consider(input, textLength(input), 0);
    if (best.error == 0) {
        return finish(input, best);
    }
    Settings settings = settingsFor(effort);
    // Under a hundred-odd characters a text holds a handful of escapes, and
    // each colour must serve many pixels: counting escapes at nothing but
    // their rejections lets the search find those colours.
    if (maxLength < shortBudget) {
        settings.escapeSixteenths = 0;
    }
    const auto fits = [maxLength](size_t length, int64_t) { return length <= maxLength; };
    // Lambda 1 is taken to give too long a text, the largest too short a one.
    const Bracket found = bisect(input, seedPalette(input), settings, {1, maxLambda},
                                 bisectionSteps, true, fits, consider);
    // The seed's colours suit a picture of all of them; one of as many
    // colours as the best picture has suits it better. Narrower bisections
    // around the lambda found start from such seeds, of that many colours
    // and of one more and one fewer.
    if (settings.reseedSteps > 0 && best.error > 0) {
        const int32_t colours = colourCount(best.picture);
        for (int32_t r = 0; r < settings.reseeds; ++r) {
            const int32_t size = colours + (r % 2 == 1 ? (r + 1) / 2 : -(r / 2));
            if (size < 1) {
                continue;
            }
            const Bracket around = {std::max<int64_t>(1, found.hi / reseedBracket),
                                    std::min(maxLambda, found.hi * reseedBracket)};
            bisect(input, clusterPalette(input, size), settings, around, settings.reseedSteps, true,
                   fits, consider);
        }
    }
    // More effort never does worse: it also weighs what one less found.
    if (effort > 1) {
        const Encoding lower = encodeWithin(input, maxLength, std::min(effort, maxEffort) - 1);
        consider(lower.picture, lower.text.size(), lower.squaredError);
    }
    const Polish::Polished polished = finalists.best(input, maxLength);
    best = {polished.picture, polished.length, polished.squaredError};
    return finish(input, best);
}

Encoding encodeReaching(const PictureStore& input, int64_t maxSquaredError, int32_t effort)
{
    Candidate best;
    Candidate closest;
    auto consider = [&](const PictureStore& picture, size_t length, int64_t error) {
        if (length != 0 && (closest.length == 0 || error < closest.error ||
                            (error == closest.error && length < closest.length))) {
            closest = {picture, length, error};
        }
        if (length == 0 || error > maxSquaredError) {
            return;
        }
        if (best.length == 0 || length < best.length ||
            (length == best.length && error < best.error)) {
            best = {picture, length, error};
        }
    };
    consider(PictureStore{}, shortestTextLength(), squaredError(input, PictureStore{}));
    if (best.length == 0) {
        consider(input, textLength(input), 0);
        if (maxSquaredError > 0) {
            // Lambda 1 is taken to reach the target, the largest not to.
            bisect(
                input, seedPalette(input), settingsFor(effort), {1, maxLambda}, bisectionSteps,
                false,
                [maxSquaredError](size_t, int64_t error) { return error <= maxSquaredError; },
                consider);
        }
    }
    Encoding encoding = finish(input, best);
    if (best.length == 0) {
        encoding.closestSquaredError = closest.error;
        encoding.closestLength = closest.length;
    }
    return encoding;
}

double psnr(int64_t squaredError)
{
    if (squaredError == 0) {
        return std::numeric_limits<double>::infinity();
    }
    constexpr double peak = 255.0 * 255.0 * channels * pixelCount;
    return 10.0 * std::log10(peak / static_cast<double>(squaredError));
}

int64_t squaredErrorFor(double decibels)
{
    constexpr double peak = 255.0 * 255.0 * channels * pixelCount;
    const double error = peak / std::pow(10.0, decibels / 10.0);
    if (!(error < static_cast<double>(std::numeric_limits<int64_t>::max()))) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(std::floor(error));
}

} // namespace Search

} // namespace picturetext
