#include "search.h"

#include "bit_cost.h"
#include "palette.h"
#include "polish.h"
#include "score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace picturetext {

namespace Search {

namespace {

using PictureModel::maxSlots;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;
using Score::maxLambda;

// How a search goes.
struct Effort {
    int32_t beamWidth;
    // How many of the nearest unused palette colours an escape may take, at
    // most maxEscapeChoices.
    int32_t escapeChoices;
    // An escape's 24 bits are counted at escapeSixteenths / 16 of their
    // worth: the colour, once a slot, pays for itself again in later pixels.
    int32_t escapeSixteenths;
    // Passes at one lambda after the first, each from the means of the
    // input pixels the colours of the last one took.
    int32_t meanSteps;
    // Steps of the first bisection of lambda, from the seed palette.
    int32_t bisectionSteps;
    // Reseeded palettes tried, and the bisection steps each takes: as many
    // colours as the best picture has, then one more, then one fewer, ...
    int32_t reseeds;
    int32_t reseedSteps;
    // Which pictures are polished at the end: none, the best one, or the
    // best few (the polish gains more on some than on others).
    enum class Polishing { none, best, finalists } polishing;
};
using Polishing = Effort::Polishing;
// The most escape colours a pass weighs per pixel. A third at the default
// measured mixed at short budgets (+0.02 dB on photos at 32 characters,
// -0.01 on icons at 64).
constexpr int32_t maxEscapeChoices = 2;

// The default level's search. Each setting measured at effort 5 on the
// bench's icons (bench/search_cost.py, one in 3) at 100 and 160 characters,
// where a cheaper search loses the most, against its instructions at 310
// (median of 5 icons, one in 9), the budget most texts are made for.
constexpr Effort defaultSearch = {
    // A beam of 6 gained 0.04 to 0.16 dB for a third more instructions.
    .beamWidth = 4,
    .escapeChoices = 2,
    .escapeSixteenths = 1,
    // A second mean step gained 0.08 to 0.14 dB, more than any other
    // setting for its cost.
    .meanSteps = 2,
    // Steps beyond these few gain little: 12 rather than 10 gained 0.03 dB
    // or nothing.
    .bisectionSteps = 8,
    // A third reseed, of one colour fewer, gained 0.03 to 0.09 dB on icons
    // and up to 0.05 on photos at 100 to 700 characters (one icon in 3 and
    // the photos) for 16 % more instructions at 310; a third step each
    // instead gained as much in all, but nothing on photos at 100, 160 and
    // 450.
    .reseeds = 3,
    .reseedSteps = 2,
    // The best four polished rather than the best one gained 0.06 dB at 310
    // for 30 % more instructions (a polish is some hundreds of encodes);
    // see finalistsBudget.
    .polishing = Polishing::best};

// At most narrowBudget characters a pass is cheap, the text holds a few
// colours in runs, and which runs and which few colours it keeps matter
// most: the default level searches wider and longer and polishes its best
// few pictures. Measured at effort 5 on the bench's pictures, against a
// beam of 6 and 3 reseeds of 4 steps: the beam twice as wide, 0 to +0.09 dB
// at 32 to 64 characters for 1.6 times the instructions; then twice the
// reseeds, two steps further each, +0.03 dB on icons at 32, +0.08 on icons
// and +0.10 on photos at 64, for 1.4 times more.
constexpr Effort narrowSearch = [] {
    Effort effort = defaultSearch;
    effort.beamWidth = 12;
    effort.bisectionSteps = 12;
    effort.reseeds = 6;
    effort.reseedSteps = 6;
    effort.polishing = Polishing::finalists;
    return effort;
}();

// How far the levels up to the default go into its search: each stops where
// the next goes on, so that more effort never gives a worse picture. The
// first bisection comes first, then the reseeds, then the polish; only the
// default level polishes, as a polish at a lower level's end would have to
// be done again at every level above it.
struct Stages {
    int32_t bisectionSteps;
    int32_t reseeds;
    bool polish;
};
// Every step or reseed the search takes.
constexpr int32_t whole = std::numeric_limits<int32_t>::max();
constexpr std::array<Stages, defaultEffort> stages = {{
    {.bisectionSteps = 5, .reseeds = 0, .polish = false},
    {.bisectionSteps = 6, .reseeds = 0, .polish = false},
    {.bisectionSteps = whole, .reseeds = 0, .polish = false},
    {.bisectionSteps = whole, .reseeds = 1, .polish = false},
    {.bisectionSteps = whole, .reseeds = whole, .polish = true},
}};

// Whether each level does what the one below it did and then more; the
// reseeds start from the best picture of the whole first bisection.
constexpr bool nested()
{
    for (size_t level = 1; level < stages.size(); ++level) {
        const Stages& lower = stages[level - 1];
        const Stages& higher = stages[level];
        if (lower.bisectionSteps > higher.bisectionSteps || lower.reseeds > higher.reseeds ||
            (lower.polish && !higher.polish) ||
            (higher.reseeds > 0 && higher.bisectionSteps != whole)) {
            return false;
        }
    }
    return stages.back().bisectionSteps == whole && stages.back().reseeds == whole &&
           stages.back().polish;
}
static_assert(nested());

// Above the default each level searches with a wider beam from the start,
// and weighs what the level below found.
constexpr std::array<int32_t, maxEffort - defaultEffort> widerBeams = {8, 12, 16, 24};

constexpr Effort wider(int32_t level)
{
    Effort effort = defaultSearch;
    effort.beamWidth = widerBeams[level - defaultEffort - 1];
    effort.bisectionSteps = 12;
    effort.reseeds = 3;
    effort.reseedSteps = 5;
    effort.polishing = Polishing::finalists;
    return effort;
}

// The widest beam: the last level's, doubled at the shortest budgets.
constexpr int32_t maxBeamWidth = 2 * widerBeams.back();
static_assert(narrowSearch.beamWidth <= maxBeamWidth && defaultSearch.beamWidth <= maxBeamWidth);
static_assert(defaultSearch.escapeChoices <= maxEscapeChoices &&
              narrowSearch.escapeChoices <= maxEscapeChoices);

// A palette as a pass sees it: entry by entry, with each pixel's squared
// error to every entry and to 0, and each pixel's entries from nearest to
// farthest as far as an escape is likely to look (a scan finds the rest).
// A pass works on entries, not colours: every colour a path can hold is an
// entry or 0, and this one table serves every lambda of a palette. Pixels
// of one colour share a row: an icon has a few hundred colours or fewer,
// and the rows are most of what a view costs.
class PaletteView {
public:
    using Entry = uint8_t;
    static_assert(Palette::maxSize < std::numeric_limits<Entry>::max());
    static constexpr size_t depth = 12;

    PaletteView(const PictureStore& input, std::vector<Colour> colours)
        : colours(std::move(colours)), columns(this->colours.size() + 1),
          listed(std::min(depth, this->colours.size()))
    {
        const Palette::ColourIndex index = Palette::indexColours(input);
        rowOf = index.of;
        errors.resize(index.colours.size() * columns);
        order.resize(index.colours.size() * listed);
        std::vector<Key> keys(this->colours.size());
        for (size_t c = 0; c < index.colours.size(); ++c) {
            int32_t* row = errors.data() + c * columns;
            for (size_t k = 0; k < this->colours.size(); ++k) {
                row[k] = Score::squaredError(index.colours[c], this->colours[k]);
                keys[k] = keyOf(row[k], k);
            }
            row[black()] = Score::squaredError(index.colours[c], 0);
            // Keys are distinct: the nearest `listed` are the same however found.
            const auto end = keys.begin() + static_cast<ptrdiff_t>(listed);
            if (listed > 0) {
                std::nth_element(keys.begin(), end - 1, keys.end());
                std::sort(keys.begin(), end);
            }
            for (size_t n = 0; n < listed; ++n) {
                order[c * listed + n] = static_cast<Entry>(keys[n] & indexMask);
            }
        }
    }

    const std::vector<Colour>& palette() const { return colours; }
    // The entry that stands for 0, which no palette holds.
    Entry black() const { return static_cast<Entry>(colours.size()); }
    Colour colour(Entry entry) const { return entry == black() ? 0 : colours[entry]; }
    // The colour of every entry, black's last.
    std::vector<Colour> entryColours() const
    {
        std::vector<Colour> all = colours;
        all.push_back(0);
        return all;
    }
    const int32_t* errorsAt(int32_t i) const { return errors.data() + rowOf[i] * columns; }

    // Offers `offer` up to `wanted` (at most maxEscapeChoices) entries for
    // pixel i that `used` does not hold, nearest first (ties by entry).
    template <typename Used, typename Offer>
    void nearestUnused(int32_t i, int32_t wanted, Used&& used, Offer&& offer) const
    {
        const Entry* listedOrder = order.data() + rowOf[i] * listed;
        for (size_t n = 0; n < listed && wanted > 0; ++n) {
            if (!used(listedOrder[n])) {
                offer(listedOrder[n]);
                --wanted;
            }
        }
        if (wanted == 0 || listed == colours.size()) {
            return;
        }
        // Every listed entry is a slot already: look through the rest.
        const int32_t* row = errorsAt(i);
        const Key last = keyOf(row[listedOrder[listed - 1]], listedOrder[listed - 1]);
        Key best[maxEscapeChoices];
        int32_t found = 0;
        for (size_t k = 0; k < colours.size(); ++k) {
            const Key key = keyOf(row[k], k);
            if (key <= last || used(static_cast<Entry>(k))) {
                continue;
            }
            // The `wanted` smallest keys, in order.
            if (found < wanted) {
                best[found++] = key;
            } else if (key < best[found - 1]) {
                best[found - 1] = key;
            } else {
                continue;
            }
            for (int32_t f = found - 1; f > 0 && best[f] < best[f - 1]; --f) {
                std::swap(best[f], best[f - 1]);
            }
        }
        for (int32_t f = 0; f < found; ++f) {
            offer(static_cast<Entry>(best[f] & indexMask));
        }
    }

private:
    // Squared error above the entry: one comparison orders by both.
    using Key = uint64_t;
    static constexpr Key indexMask = 0xFF;
    static Key keyOf(int32_t error, size_t k)
    {
        return (Key{static_cast<uint32_t>(error)} << 8) | k;
    }

    std::vector<Colour> colours;
    size_t columns;
    size_t listed;
    std::array<uint16_t, pixelCount> rowOf;
    std::vector<int32_t> errors;
    std::vector<Entry> order;
};

using Entry = PaletteView::Entry;

// One path through the picture: the model's state after its pixels, in
// entries: slot k holds slots[k], at the chance probability[k] of a
// rejection.
struct BeamState {
    std::array<Entry, maxSlots> slots;
    std::array<uint16_t, maxSlots> probability;
    int32_t slotCount = PictureModel::fixedSlots;
    // The last row of pixels, pixel i at i % 32; slots 0 and 1 come from it.
    std::array<Entry, pictureWidth> recent;
    std::array<uint64_t, 2> escaped{}; // entries already slots
    int64_t cost = 0;

    explicit BeamState(Entry black)
    {
        slots.fill(black);
        recent.fill(black);
        probability.fill(RangeCoder::evenProbability);
    }
};
static_assert(RangeCoder::probabilityScale <= std::numeric_limits<uint16_t>::max());

struct Child {
    int64_t cost;
    int32_t parent;
    int32_t slot;  // the accepted slot, or slotCount for an escape
    int32_t entry; // the escaped entry, or -1
};

// The `width` cheapest children met so far, cheapest first. Children come
// by parent, then slot, then escape colour nearest first, which is the
// order that breaks ties: a later child enters only when strictly cheaper.
class Cheapest {
public:
    explicit Cheapest(size_t width) : width(width) {}
    void clear()
    {
        count = 0;
        worst = std::numeric_limits<int64_t>::max();
    }
    // Whatever costs this much or more cannot enter.
    int64_t bar() const { return worst; }
    void offer(const Child& child)
    {
        if (child.cost >= worst) {
            return;
        }
        size_t at = count < width ? count++ : count - 1;
        for (; at > 0 && kept[at - 1].cost > child.cost; --at) {
            kept[at] = kept[at - 1];
        }
        kept[at] = child;
        if (count == width) {
            worst = kept[count - 1].cost;
        }
    }
    size_t size() const { return count; }
    const Child& operator[](size_t c) const { return kept[c]; }

private:
    size_t width;
    size_t count = 0;
    int64_t worst = std::numeric_limits<int64_t>::max();
    std::array<Child, maxBeamWidth> kept;
};

struct PassResult {
    PictureStore picture;
    // The view's entry of each pixel.
    std::array<Entry, pixelCount> entries;
    // What the chosen path's decisions cost, in 1/1024 bit, escapes at
    // their full 24 bits.
    int64_t bits;
};

// The picture of least squared error x weight + lambda x bits from one
// palette, by a beam search over the model's own decisions.
PassResult runPass(const PictureStore& input, const PaletteView& view, const Effort& effort,
                   int64_t lambda)
{
    const auto width = static_cast<size_t>(effort.beamWidth);
    const Entry black = view.black();
    const BeamState empty(black);
    std::vector<BeamState> beam(1, empty);
    std::vector<BeamState> next(width, empty);
    struct Step {
        int32_t parent;
        Entry entry;
    };
    std::vector<Step> trail(pixelCount * width);
    Cheapest children(width);
    const int32_t escapeBits = BitCost::colour * effort.escapeSixteenths / 16;
    const int64_t escapeCost = lambda * escapeBits;
    for (int32_t i = 0; i < pixelCount; ++i) {
        children.clear();
        const int32_t* errors = view.errorsAt(i);
        for (size_t b = 0; b < beam.size() && beam[b].cost < children.bar(); ++b) {
            BeamState& s = beam[b];
            // The model's slots 0 and 1: the pixel before and above.
            s.slots[0] = i > 0 ? s.recent[(i - 1) % pictureWidth] : black;
            s.slots[1] = i >= pictureWidth ? s.recent[i % pictureWidth] : black;
            const auto parent = static_cast<int32_t>(b);
            // What the path has cost once it rejects the slots before k:
            // every later slot and every escape costs at least that.
            int64_t base = s.cost;
            int32_t k = 0;
            for (; k < s.slotCount && base < children.bar(); ++k) {
                const Entry entry = s.slots[k];
                const Probability p = s.probability[k];
                const int64_t cost = base + Score::score(errors[entry], lambda, BitCost::accept(p));
                // The encoder takes the first slot of a colour.
                if (cost < children.bar() && !(k >= 1 && entry == s.slots[0]) &&
                    !(k >= 2 && entry == s.slots[1])) {
                    children.offer({cost, parent, k, -1});
                }
                base += lambda * BitCost::reject(p);
            }
            const int64_t escapeBase = base + escapeCost;
            if (k < s.slotCount || s.slotCount == maxSlots || escapeBase >= children.bar()) {
                continue;
            }
            view.nearestUnused(
                i, effort.escapeChoices,
                [&](Entry entry) { return ((s.escaped[entry / 64] >> (entry % 64)) & 1) != 0; },
                [&](Entry entry) {
                    children.offer({escapeBase + Score::score(errors[entry], lambda, 0), parent,
                                    s.slotCount, entry});
                });
        }
        for (size_t c = 0; c < children.size(); ++c) {
            const Child& child = children[c];
            BeamState& s = next[c];
            s = beam[child.parent];
            for (int32_t k = 0; k < child.slot; ++k) {
                s.probability[k] =
                    static_cast<uint16_t>(PictureModel::adapted(s.probability[k], 0));
            }
            Entry entry = 0;
            if (child.entry >= 0) {
                entry = static_cast<Entry>(child.entry);
                s.slots[s.slotCount++] = entry;
                s.escaped[entry / 64] |= uint64_t{1} << (entry % 64);
            } else {
                entry = s.slots[child.slot];
                s.probability[child.slot] =
                    static_cast<uint16_t>(PictureModel::adapted(s.probability[child.slot], 1));
            }
            s.recent[i % pictureWidth] = entry;
            s.cost = child.cost;
            trail[i * width + c] = {child.parent, entry};
        }
        beam.swap(next);
        next.resize(width, empty);
        beam.resize(children.size(), empty);
    }
    PassResult result{};
    int32_t at = 0; // the beam is sorted: entry 0 costs least
    for (int32_t i = pixelCount - 1; i >= 0; --i) {
        const Step& step = trail[i * width + at];
        result.entries[i] = step.entry;
        result.picture.pixels[i] = view.colour(step.entry);
        at = step.parent;
    }
    // The cost is error and bits; the escapes' discount is given back.
    const int64_t error = Score::squaredError(input, result.picture);
    const int64_t escapes = beam[0].slotCount - PictureModel::fixedSlots;
    result.bits = (beam[0].cost - Score::score(error, 0, 0)) / lambda +
                  escapes * (BitCost::colour - escapeBits);
    return result;
}

// A picture a pass made, with what the search needs to choose among them.
struct Candidate {
    PictureStore picture;
    size_t length = 0; // 0: none yet
    int64_t error = 0;
    int64_t bits = 0;
};

// The best candidate met, by one of the two targets' orders; of equals the
// first met stays, so a merge in a fixed order gives the same choice as one
// run through all of them.
template <typename Better> class Best {
public:
    explicit Best(Better better) : better(better) {}
    void offer(const Candidate& candidate)
    {
        if (candidate.length != 0 && (best.length == 0 || better(candidate, best))) {
            best = candidate;
        }
    }
    const Candidate& get() const { return best; }

private:
    Better better;
    Candidate best;
};

// Everything a search tries at one lambda: a pass from the seed palette,
// then passes from the means of the pixels each colour took. Every picture
// met is offered to `consider`.
template <typename Consider>
void tryLambda(const PictureStore& input, const PaletteView& seed, const Effort& effort,
               int64_t lambda, Consider&& consider)
{
    std::vector<Colour> palette;
    std::optional<PaletteView> meanView;
    for (int32_t step = 0; step <= effort.meanSteps; ++step) {
        const PaletteView& view = step == 0 ? seed : meanView.emplace(input, palette);
        const PassResult pass = runPass(input, view, effort, lambda);
        consider({pass.picture, PictureModel::textLength(pass.picture),
                  Score::squaredError(input, pass.picture), pass.bits});
        std::vector<Colour> moved = Palette::means(input, view.entryColours(), pass.entries);
        // The same palette would give the same picture again.
        if (moved.empty() || moved == (step == 0 ? seed.palette() : palette)) {
            break;
        }
        palette = std::move(moved);
    }
}

Encoding finish(const PictureStore& input, const Candidate& best)
{
    Encoding encoding{.picture = best.picture,
                      .text = {},
                      .squaredError = best.error,
                      .colours = colourCount(best.picture),
                      .bits = best.bits};
    if (best.length > 0) {
        PictureModel::encodeExactly(best.picture, encoding.text);
    } else {
        encoding.picture = PictureStore{};
        encoding.squaredError = Score::squaredError(input, encoding.picture);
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

// Takes steps `from` to `to` of a bisection of lambda within `bracket` on a
// log scale from the palette `seed`, offering every picture a pass makes to
// `consider`. When a lambda's pictures meet the target (`meets`), the next
// lambda is smaller if `metGoesLower`, larger otherwise. The steps before
// `singlePassSteps` take no mean steps.
template <typename Meets, typename Consider>
Bracket bisect(const PictureStore& input, const PaletteView& seed, const Effort& effort,
               Bracket bracket, int32_t from, int32_t to, bool metGoesLower, Meets&& meets,
               Consider&& consider, int32_t singlePassSteps = 0)
{
    for (int32_t step = from; step < to && bracket.hi - bracket.lo > 1; ++step) {
        const int64_t lambda = geometricMiddle(bracket.lo, bracket.hi);
        bool met = false;
        Effort stepEffort = effort;
        if (step < singlePassSteps) {
            stepEffort.meanSteps = 0;
        }
        tryLambda(input, seed, stepEffort, lambda, [&](const Candidate& candidate) {
            met = met || (candidate.length != 0 && meets(candidate));
            consider(candidate);
        });
        (met == metGoesLower ? bracket.hi : bracket.lo) = lambda;
    }
    return bracket;
}

// Runs work(0) ... work(count - 1) on up to `threads` threads (0: one per
// core), this one among them.
template <typename Work> void inParallel(int32_t count, int32_t threads, Work&& work)
{
    if (threads == 0) {
        threads = static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
    }
    threads = std::clamp(threads, 1, std::min(std::max(count, 1), maxThreads));
    std::vector<std::thread> helpers;
    for (int32_t t = 1; t < threads; ++t) {
        helpers.emplace_back([&work, t, count, threads] {
            for (int32_t n = t; n < count; n += threads) {
                work(n);
            }
        });
    }
    for (int32_t n = 0; n < count; n += threads) {
        work(n);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// The two targets' orders of candidates: least error first, then shortest;
// shortest first, then least error.
bool closer(const Candidate& a, const Candidate& b)
{
    return a.error < b.error || (a.error == b.error && a.length < b.length);
}
bool shorter(const Candidate& a, const Candidate& b)
{
    return a.length < b.length || (a.length == b.length && a.error < b.error);
}

// Below this many characters escapes are counted at no more than their
// rejections (measured on icons: better under it, worse above).
constexpr size_t shortBudget = 128;
// At most this many characters the search is narrowSearch's, and the
// levels above the default search with twice their beam.
constexpr size_t narrowBudget = 64;
// The first bisection's first steps only find roughly where lambda lies, far
// from the pictures that win: one pass each, without the mean steps.
constexpr int32_t locatingSteps = 4;
// The reseeded palettes' bisections look within this factor of the first
// one's lambda (a factor 2 in 3 steps cost the icons 0.1 to 0.16 dB at 310).
constexpr int64_t reseedBracket = 8;
// Below this many characters the default level polishes its best few
// pictures: there a pass and a polish cost less, with fewer colours in the
// slots, and icons at 100 and 160 characters gained 0.1 dB for 45 % more.
constexpr size_t finalistsBudget = 200;

// The search of one level within maxLength.
Effort effortFor(int32_t level, size_t maxLength)
{
    level = std::clamp(level, 1, maxEffort);
    Effort effort = level > defaultEffort       ? wider(level)
                    : maxLength <= narrowBudget ? narrowSearch
                                                : defaultSearch;
    // Under a hundred-odd characters a text holds a handful of escapes, and
    // each colour must serve many pixels: counting escapes at nothing but
    // their rejections lets the search find those colours.
    if (maxLength < shortBudget) {
        effort.escapeSixteenths = 0;
    }
    if (level > defaultEffort) {
        if (maxLength <= narrowBudget) {
            effort.beamWidth *= 2;
        }
        return effort;
    }
    const Stages& levelStages = stages[level - 1];
    effort.bisectionSteps = std::min(effort.bisectionSteps, levelStages.bisectionSteps);
    effort.reseeds = std::min(effort.reseeds, levelStages.reseeds);
    if (!levelStages.polish) {
        effort.polishing = Polishing::none;
    } else if (maxLength < finalistsBudget) {
        effort.polishing = Polishing::finalists;
    }
    return effort;
}

} // namespace

int32_t colourCount(const PictureStore& picture)
{
    return static_cast<int32_t>(Palette::distinctColours(picture).size());
}

size_t shortestTextLength()
{
    static const size_t length = PictureModel::textLength(PictureStore{});
    return length;
}

Encoding encodeWithin(const PictureStore& input, size_t maxLength, int32_t effortLevel,
                      int32_t threads)
{
    Best best(closer);
    // The few best met, for the polish at the end; a short text's polish
    // also moves the ends of runs.
    const bool shortText = maxLength <= narrowBudget;
    Polish::Finalists finalists(shortText);
    auto consider = [&](const Candidate& candidate) {
        if (candidate.length != 0 && candidate.length <= maxLength) {
            best.offer(candidate);
            finalists.offer(candidate.picture, candidate.length, candidate.error);
        }
    };
    if (maxLength < shortestTextLength()) {
        return finish(input, best.get());
    }
    consider({PictureStore{}, shortestTextLength(), Score::squaredError(input, PictureStore{})});
    consider({input, PictureModel::textLength(input), 0});
    if (best.get().error == 0) {
        return finish(input, best.get());
    }
    const int32_t level = std::clamp(effortLevel, 1, maxEffort);
    const Effort effort = effortFor(level, maxLength);
    const auto fits = [maxLength](const Candidate& candidate) {
        return candidate.length <= maxLength;
    };
    // What this level returns, and the levels below it when they are nested
    // in it: the best of every level's end.
    Best result(closer);
    const auto levelEnds = [&](const Effort& ended) {
        result.offer(best.get());
        Polish::Polished polished{};
        if (ended.polishing == Polishing::best) {
            polished =
                Polish::polish(input, best.get().picture, best.get().length, maxLength, shortText);
        } else if (ended.polishing == Polishing::finalists) {
            polished = finalists.best(input, maxLength);
        } else {
            return;
        }
        // The polish moved pixels the search's passes did not count.
        if (polished.squaredError < result.get().error) {
            result.offer({polished.picture, polished.length, polished.squaredError, 0});
        }
    };
    const int32_t firstLevel = level <= defaultEffort ? 1 : level;
    const PaletteView seed(input, Palette::seed(input));
    // Lambda 1 is taken to give too long a text, the largest too short a one.
    Bracket found = {1, maxLambda};
    std::vector<decltype(best)> reseeded;
    // How far the stages before this one went.
    int32_t stepsTaken = 0;
    int32_t reseedsWeighed = 0;
    for (int32_t stage = firstLevel; stage <= level; ++stage) {
        const Effort stageEffort = effortFor(stage, maxLength);
        found = bisect(input, seed, effort, found, stepsTaken, stageEffort.bisectionSteps, true,
                       fits, consider, maxLength < shortBudget ? 0 : locatingSteps);
        stepsTaken = stageEffort.bisectionSteps;
        // The seed's colours suit a picture of all of them; one of as many
        // colours as the best picture has suits it better. Narrower
        // bisections around the lambda found start from such seeds, of that
        // many colours, one more, one fewer, two more and so on, each on its
        // own thread when there are threads; their bests are merged in order.
        if (stageEffort.reseeds > 0 && reseeded.empty() && best.get().error > 0) {
            const int32_t colours = colourCount(best.get().picture);
            const Bracket around = {std::max<int64_t>(1, found.hi / reseedBracket),
                                    std::min(maxLambda, found.hi * reseedBracket)};
            reseeded.assign(effort.reseeds, decltype(best)(closer));
            inParallel(effort.reseeds, threads, [&](int32_t r) {
                const int32_t size = colours + (r % 2 == 1 ? (r + 1) / 2 : -(r / 2));
                if (size < 1) {
                    return;
                }
                bisect(input, PaletteView(input, Palette::cluster(input, size)), effort, around, 0,
                       effort.reseedSteps, true, fits, [&](const Candidate& candidate) {
                           if (candidate.length <= maxLength) {
                               reseeded[r].offer(candidate);
                           }
                       });
            });
        }
        for (; reseedsWeighed < stageEffort.reseeds &&
               reseedsWeighed < static_cast<int32_t>(reseeded.size());
             ++reseedsWeighed) {
            consider(reseeded[reseedsWeighed].get());
        }
        // Above the default, more effort never does worse either: it also
        // weighs what one less found.
        if (stage > defaultEffort) {
            const Encoding lower = encodeWithin(input, maxLength, stage - 1, threads);
            consider({lower.picture, lower.text.size(), lower.squaredError, lower.bits});
        }
        levelEnds(stageEffort);
    }
    return finish(input, result.get());
}

Encoding encodeReaching(const PictureStore& input, int64_t maxSquaredError, int32_t effort,
                        int32_t threads)
{
    Best best(shorter);
    // The closest met, for saying how near the search came when nothing
    // reaches the target.
    Best closest(closer);
    auto consider = [&](const Candidate& candidate) {
        closest.offer(candidate);
        if (candidate.error <= maxSquaredError) {
            best.offer(candidate);
        }
    };
    consider({PictureStore{}, shortestTextLength(), Score::squaredError(input, PictureStore{})});
    if (best.get().length == 0) {
        consider({input, PictureModel::textLength(input), 0});
        if (maxSquaredError > 0) {
            // The settings of a text of ordinary length: a target in
            // decibels says nothing of how short the text will be.
            const Effort reaching = effortFor(effort, defaultLength);
            // Lambda 1 is taken to reach the target, the largest not to.
            bisect(
                input, PaletteView(input, Palette::seed(input)), reaching, {1, maxLambda}, 0,
                reaching.bisectionSteps, false,
                [maxSquaredError](const Candidate& candidate) {
                    return candidate.error <= maxSquaredError;
                },
                consider, locatingSteps);
        }
        // One lambda from one palette reaches the target at some length;
        // the whole search within a length, with its reseeds and polish,
        // often reaches it at a shorter one. The length is bisected between
        // the shortest text, which does not reach, and the shortest found.
        size_t lo = shortestTextLength();
        while (best.get().length > lo + 1) {
            const size_t length = lo + (best.get().length - lo) / 2;
            const Encoding within = encodeWithin(input, length, effort, threads);
            consider({within.picture, within.text.size(), within.squaredError, within.bits});
            if (within.squaredError > maxSquaredError) {
                lo = length;
            }
        }
    }
    Encoding encoding = finish(input, best.get());
    if (best.get().length == 0) {
        encoding.closestSquaredError = closest.get().error;
        encoding.closestLength = closest.get().length;
    }
    return encoding;
}

double psnr(int64_t squaredError)
{
    if (squaredError == 0) {
        return std::numeric_limits<double>::infinity();
    }
    constexpr double peak = Score::maxSquaredError;
    return 10.0 * std::log10(peak / static_cast<double>(squaredError));
}

int64_t squaredErrorFor(double decibels)
{
    constexpr double peak = Score::maxSquaredError;
    const double error = peak / std::pow(10.0, decibels / 10.0);
    if (!(error < static_cast<double>(std::numeric_limits<int64_t>::max()))) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(std::floor(error));
}

} // namespace Search

} // namespace picturetext
