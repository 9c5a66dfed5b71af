#include "beam.h"

#include "bit_cost.h"
#include "score.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace picturetext {

namespace Search {

namespace {

using PictureModel::maxSlots;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// Paths that reach one state by different ways have the same future, and
// of them only the cheapest can end cheapest: at short texts, where runs
// pin most slots' odds at their bounds, two paths in five of a beam of 12
// repeated the state of a cheaper one. A state's hash stands for what
// decides its future (its slots' odds, the colours of the slots it added
// and its last row): the sum of those values, each times a multiplier of
// its own, from the empty state's at 0, so that a child's hash is its
// parent's plus each change times its multiplier. The multipliers are odd,
// so that no change of one value alone leaves the sum as it was; states that
// differ in more share a hash only by chance (for multipliers drawn at
// random, at most once in 2^48 pairs, as no value differs by 2^16 or more),
// and then a path is dropped that need not have been.
struct Multipliers {
    std::array<uint64_t, maxSlots> odds;
    std::array<uint64_t, maxSlots> colour;
    std::array<uint64_t, pictureWidth> recent;
};
constexpr Multipliers multipliers = [] {
    Multipliers made{};
    // splitmix64's steps, for well-spread constants.
    uint64_t state = 0;
    const auto next = [&state] {
        uint64_t z = state += 0x9E3779B97F4A7C15;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return (z ^ (z >> 31)) | 1;
    };
    const auto fill = [&next](auto& row) {
        for (uint64_t& m : row) {
            m = next();
        }
    };
    fill(made.odds);
    fill(made.colour);
    fill(made.recent);
    return made;
}();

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
    uint64_t hash = 0; // kept up only when repeats are dropped

    explicit BeamState(Entry black)
    {
        slots.fill(black);
        recent.fill(black);
        probability.fill(RangeCoder::evenProbability);
    }

    // Becomes `path`. Slots past the count are not kept (an escape sets up
    // the one it adds), and a short text's path holds a handful: a copy of
    // them alone, a block at a time, costs a fraction of the whole state's.
    void follow(const BeamState& path)
    {
        slotCount = path.slotCount;
        recent = path.recent;
        escaped = path.escaped;
        cost = path.cost;
        hash = path.hash;
        for (int32_t k = 0; k < slotCount; k += copyBlock) {
            std::memcpy(&slots[k], &path.slots[k], sizeof(Entry) * copyBlock);
            std::memcpy(&probability[k], &path.probability[k], sizeof(uint16_t) * copyBlock);
        }
    }
    static constexpr int32_t copyBlock = 8;
};
static_assert(maxSlots % BeamState::copyBlock == 0);
static_assert(RangeCoder::probabilityScale <= std::numeric_limits<uint16_t>::max());

// Small, so that keeping the cheapest in order moves little: a parent and a
// slot fit a byte each.
struct Child {
    int64_t cost;
    uint8_t parent;
    uint8_t slot;  // the accepted slot, or slotCount for an escape
    int16_t entry; // the escaped entry, or -1
};
// 16 bytes where an int64_t aligns to 8, 12 where it aligns to 4 (i386).
static_assert(maxBeamWidth <= 256 && maxSlots <= 256 && sizeof(Child) <= 16);

// The `width` cheapest children met so far, cheapest first. Children come
// by parent, then slot, then escape colour nearest first, which is the
// order that breaks ties: a later child enters only when strictly cheaper.
class Cheapest {
public:
    explicit Cheapest(size_t width) : width(width) {}
    // Empties it; nothing that costs more than `most` can enter.
    void clear(int64_t most)
    {
        count = 0;
        worst = most < std::numeric_limits<int64_t>::max() ? most + 1 : most;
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

template <bool dropRepeats>
PassResult searchPass(const PictureStore& input, const PaletteView& view, const Effort& effort,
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
        const int32_t* errors = view.errorsAt(i);
        // Every path of a full beam has a child that takes the pixel before
        // or the one above, the cheaper of the two: those are `width`
        // children, so none dearer than the dearest of them can be among
        // the `width` cheapest. Bounding the children by it from the start
        // keeps the same beam and spares offering the many dearer ones that
        // the first paths' children would let in, only for cheaper ones to
        // push them out again: a fifth of a short text's instructions.
        for (BeamState& s : beam) {
            // The model's slots 0 and 1: the pixel before and above.
            s.slots[0] = i > 0 ? s.recent[(i - 1) % pictureWidth] : black;
            s.slots[1] = i >= pictureWidth ? s.recent[i % pictureWidth] : black;
        }
        int64_t most = std::numeric_limits<int64_t>::max();
        if (beam.size() == width) {
            most = 0;
            for (const BeamState& s : beam) {
                int64_t cheaper = s.cost + Score::score(errors[s.slots[0]], lambda,
                                                        BitCost::accept(s.probability[0]));
                if (s.slots[1] != s.slots[0]) {
                    cheaper =
                        std::min(cheaper, s.cost + lambda * BitCost::reject(s.probability[0]) +
                                              Score::score(errors[s.slots[1]], lambda,
                                                           BitCost::accept(s.probability[1])));
                }
                most = std::max(most, cheaper);
            }
        }
        children.clear(most);
        for (size_t b = 0; b < beam.size() && beam[b].cost < children.bar(); ++b) {
            const BeamState& s = beam[b];
            const auto parent = static_cast<uint8_t>(b);
            // What the path has cost once it rejects the slots before k:
            // every later slot and every escape costs at least that.
            int64_t base = s.cost;
            int64_t bar = children.bar();
            int32_t k = 0;
            for (; k < s.slotCount && base < bar; ++k) {
                const Entry entry = s.slots[k];
                const Probability p = s.probability[k];
                // Most slots are too far off the pixel to enter whatever
                // their odds, which then need not be looked up.
                const int64_t withError = base + Score::score(errors[entry], 0, 0);
                if (withError < bar) {
                    const int64_t cost = withError + lambda * BitCost::accept(p);
                    // The encoder takes the first slot of a colour.
                    if (cost < bar && !(k >= 1 && entry == s.slots[0]) &&
                        !(k >= 2 && entry == s.slots[1])) {
                        children.offer({cost, parent, static_cast<uint8_t>(k), -1});
                        bar = children.bar();
                    }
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
                                    static_cast<uint8_t>(s.slotCount), entry});
                });
        }
        // The children, cheapest first; with dropRepeats, those that repeat
        // the state of one before them are left out.
        size_t kept = 0;
        for (size_t c = 0; c < children.size(); ++c) {
            const Child& child = children[c];
            BeamState& s = next[kept];
            s.follow(beam[child.parent]);
            const auto decide = [&s](int32_t k, int32_t accepted) {
                const uint16_t was = s.probability[k];
                s.probability[k] = static_cast<uint16_t>(PictureModel::adapted(was, accepted));
                if constexpr (dropRepeats) {
                    s.hash += multipliers.odds[k] * (uint64_t{s.probability[k]} - was);
                }
            };
            for (int32_t k = 0; k < child.slot; ++k) {
                decide(k, 0);
            }
            Entry entry = 0;
            if (child.entry >= 0) {
                entry = static_cast<Entry>(child.entry);
                // A new slot starts at even odds, whatever a path this state
                // held before left there.
                const int32_t k = s.slotCount++;
                s.probability[k] = RangeCoder::evenProbability;
                s.slots[k] = entry;
                s.escaped[entry / 64] |= uint64_t{1} << (entry % 64);
                if constexpr (dropRepeats) {
                    s.hash += multipliers.odds[k] * RangeCoder::evenProbability +
                              multipliers.colour[k] * (uint64_t{entry} + 1);
                }
            } else {
                entry = s.slots[child.slot];
                decide(child.slot, 1);
            }
            Entry& above = s.recent[i % pictureWidth];
            if constexpr (dropRepeats) {
                s.hash += multipliers.recent[i % pictureWidth] * (uint64_t{entry} - above);
                bool repeated = false;
                for (size_t d = 0; d < kept && !repeated; ++d) {
                    repeated = next[d].hash == s.hash;
                }
                if (repeated) {
                    continue; // the next child takes its place
                }
            }
            above = entry;
            s.cost = child.cost;
            trail[i * width + kept] = {child.parent, entry};
            ++kept;
        }
        beam.swap(next);
        next.resize(width, empty);
        beam.resize(kept, empty);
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

} // namespace

PassResult runPass(const PictureStore& input, const PaletteView& view, const Effort& effort,
                   int64_t lambda)
{
    return effort.dropRepeats ? searchPass<true>(input, view, effort, lambda)
                              : searchPass<false>(input, view, effort, lambda);
}

} // namespace Search

} // namespace picturetext
