// A palette laid out for the beam's passes: what a pass asks of a colour
// at every pixel, worked out once per palette and shared by every lambda
// tried with it.
#pragma once

#include "palette.h"
#include "parallel.h"
#include "settings.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace picturetext {

namespace Search {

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

    // With `workers`, the rows are laid out on their threads.
    PaletteView(const PictureStore& input, std::vector<Colour> colours, Workers* workers = nullptr);
    // Another palette for the input of `like`, whose colour index it copies:
    // a mean step's palette holds a handful of colours, so indexing the
    // input's colours again was a large part of what its view cost.
    PaletteView(const PaletteView& like, std::vector<Colour> colours);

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
    const int32_t* errorsAt(int32_t i) const { return errors.get() + rowOf(i) * columns; }

    // Offers `offer` up to `wanted` (at most maxEscapeChoices) entries for
    // pixel i that `used` does not hold, nearest first (ties by entry).
    template <typename Used, typename Offer>
    void nearestUnused(int32_t i, int32_t wanted, Used&& used, Offer&& offer) const
    {
        const Entry* listedOrder = order.get() + rowOf(i) * listed;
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

    // Lays out the rows of every colour of `indexed`.
    PaletteView(Palette::ColourIndex indexed, std::vector<Colour> palette, Workers* workers);
    // Few enough that a piece is worth a thread's waking, enough that one
    // woken late still takes its share.
    static constexpr int32_t rowPieces = 8;
    // Lays out the rows of colours from ... to - 1.
    void layOut(size_t from, size_t to);
    size_t rowOf(int32_t i) const { return index.of[i]; }

    Palette::ColourIndex index;
    std::vector<Colour> colours;
    size_t columns;
    size_t listed;
    // Every element is written before it is read: left uninitialised, not
    // zeroed, which cost 1 % of a photo's encode at 64 and 310 characters.
    std::unique_ptr<int32_t[]> errors;
    std::unique_ptr<Entry[]> order;
};

using Entry = PaletteView::Entry;

} // namespace Search

} // namespace picturetext
