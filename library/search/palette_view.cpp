#include "palette_view.h"

#include "score.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace picturetext {

namespace Search {

PaletteView::PaletteView(const PictureStore& input, std::vector<Colour> colours, Workers* workers)
    : PaletteView(Palette::indexColours(input), std::move(colours), workers)
{
}

PaletteView::PaletteView(const PaletteView& like, std::vector<Colour> colours)
    : PaletteView(like.index, std::move(colours), nullptr)
{
}

PaletteView::PaletteView(Palette::ColourIndex indexed, std::vector<Colour> palette,
                         Workers* workers)
    : index(std::move(indexed)), colours(std::move(palette)), columns(colours.size() + 1),
      listed(std::min(depth, colours.size()))
{
    const size_t rows = index.colours.size();
    errors.reset(new int32_t[rows * columns]);
    order.reset(new Entry[rows * listed]);
    // The rows in pieces, one to a thread at a time: the seed's view, of
    // the most colours, is made before anything else can run beside it.
    const int32_t pieces = workers != nullptr && workers->threads() > 1 ? rowPieces : 1;
    inParallel(pieces, workers, [&](int32_t piece) {
        const auto share = [&](int32_t p) {
            return rows * static_cast<size_t>(p) / static_cast<size_t>(pieces);
        };
        layOut(share(piece), share(piece + 1));
    });
}

void PaletteView::layOut(size_t from, size_t to)
{
    // Taken into locals: the keys' stores could alias the members, which
    // would then be loaded again at every step (4 % more instructions).
    const size_t size = colours.size();
    const size_t width = columns;
    const size_t nearest = listed;
    const Colour* palette = colours.data();
    std::vector<Key> keys(size);
    for (size_t c = from; c < to; ++c) {
        const Colour colour = index.colours[c];
        int32_t* row = errors.get() + c * width;
        for (size_t k = 0; k < size; ++k) {
            row[k] = Score::squaredError(colour, palette[k]);
            keys[k] = keyOf(row[k], k);
        }
        row[size] = Score::squaredError(colour, 0); // black's
        // Keys are distinct: the nearest are the same however found.
        const auto end = keys.begin() + static_cast<ptrdiff_t>(nearest);
        if (nearest < size) {
            std::nth_element(keys.begin(), end - 1, keys.end());
        }
        std::sort(keys.begin(), end);
        Entry* listedOrder = order.get() + c * nearest;
        for (size_t n = 0; n < nearest; ++n) {
            listedOrder[n] = static_cast<Entry>(keys[n] & indexMask);
        }
    }
}

} // namespace Search

} // namespace picturetext
