// A palette view laid out on threads, a piece of its rows to each, is the
// view one thread lays out.
#include "palette_view.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace picturetext;

namespace {

// Every pixel's errors to each entry and black, and its nearest entries as
// an escape is offered them with none used.
std::vector<int32_t> everything(const Search::PaletteView& view)
{
    const size_t columns = view.palette().size() + 1;
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        const int32_t* row = view.errorsAt(i);
        seen.insert(seen.end(), row, row + columns);
        view.nearestUnused(
            i, Search::maxEscapeChoices, [](Search::Entry) { return false; },
            [&](Search::Entry entry) { seen.push_back(entry); });
    }
    return seen;
}

TEST(PaletteView, LaidOutOnThreadsIsLaidOutAlone)
{
    // More rows than pieces, fewer, and palettes longer and shorter than
    // the nearest a row lists.
    const std::vector<std::pair<std::string, PictureStore>> inputs = {
        {"noise of 1024 colours", noise(7, 1024)},
        {"noise of 5 colours", noise(3, 5)},
        {"gradient", gradientPicture()},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        const std::vector<Colour> palette = Palette::seed(input);
        const std::vector<int32_t> alone = everything(Search::PaletteView(input, palette));
        for (const int32_t threads : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            Search::Workers workers(threads);
            EXPECT_EQ(everything(Search::PaletteView(input, palette, &workers)), alone);
        }
    }
}

} // namespace
