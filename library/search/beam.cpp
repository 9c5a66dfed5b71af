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

    // Becomes `path`. Slots past the count are not kept (an escape sets up
    // the one it adds), and a short text's path holds a handful: a copy of
    // them alone, a block at a time, costs a fraction of the whole state's.
    void follow(const BeamState& path)
    {
        slotCount = path.slotCount;
        recent = path.recent;
        escaped = path.escaped;
        cost = path.cost;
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

} // namespace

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
        for (size_t c = 0; c < children.size(); ++c) {
            const Child& child = children[c];
            BeamState& s = next[c];
            s.follow(beam[child.parent]);
            for (int32_t k = 0; k < child.slot; ++k) {
                s.probability[k] =
                    static_cast<uint16_t>(PictureModel::adapted(s.probability[k], 0));
            }
            Entry entry = 0;
            if (child.entry >= 0) {
                entry = static_cast<Entry>(child.entry);
                // A new slot starts at even odds, whatever a path this state
                // held before left there.
                s.probability[s.slotCount] = RangeCoder::evenProbability;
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

} // namespace Search

} // namespace picturetext
