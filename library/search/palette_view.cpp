#include "palette_view.h"

#include "score.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace picturetext {

namespace Search {

PaletteView::PaletteView(const PictureStore& input, std::vector<Colour> colours)
    : PaletteView(Palette::indexColours(input), std::move(colours))
{
}

PaletteView::PaletteView(const PaletteView& like, std::vector<Colour> colours)
    : PaletteView(like.index, std::move(colours))
{
}

PaletteView::PaletteView(Palette::ColourIndex indexed, std::vector<Colour> palette)
    : index(std::move(indexed)), colours(std::move(palette)), columns(colours.size() + 1),
      listed(std::min(depth, colours.size()))
{
    errors.reset(new int32_t[index.colours.size() * columns]);
    order.reset(new Entry[index.colours.size() * listed]);
    std::vector<Key> keys(colours.size());
    for (size_t c = 0; c < index.colours.size(); ++c) {
        int32_t* row = errors.get() + c * columns;
        for (size_t k = 0; k < colours.size(); ++k) {
            row[k] = Score::squaredError(index.colours[c], colours[k]);
            keys[k] = keyOf(row[k], k);
        }
        row[black()] = Score::squaredError(index.colours[c], 0);
        // Keys are distinct: the nearest `listed` are the same however found.
        const auto end = keys.begin() + static_cast<ptrdiff_t>(listed);
        if (listed < keys.size()) {
            std::nth_element(keys.begin(), end - 1, keys.end());
        }
        std::sort(keys.begin(), end);
        for (size_t n = 0; n < listed; ++n) {
            order[c * listed + n] = static_cast<Entry>(keys[n] & indexMask);
        }
    }
}

} // namespace Search

} // namespace picturetext
