// A pass's picture is one path of its beam: whatever the beam's width and
// whether paths that repeat a cheaper one's state are dropped, the bits the
// pass says its picture costs are those the model's own odds charge for it,
// which they are not if the path was pieced together from others.
#include "beam.h"
#include "bit_cost.h"
#include "palette.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace picturetext;

namespace {

// What the model's decisions on `picture` cost, in 1/1024 bit, an escape at
// its 24 bits.
int64_t modelBits(const PictureStore& picture)
{
    CandidateSlots slots;
    int64_t bits = 0;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        PictureModel::enterPixel(slots, picture, i);
        int32_t k = 0;
        for (; k < slots.slotCount && slots.slots[k] != picture.pixels[i]; ++k) {
            bits += BitCost::reject(slots.slotProbability[k]);
            slots.slotProbability[k] = PictureModel::adapted(slots.slotProbability[k], 0);
        }
        if (k == slots.slotCount) {
            bits += BitCost::colour;
            slots.slots[slots.slotCount++] = picture.pixels[i];
        } else {
            bits += BitCost::accept(slots.slotProbability[k]);
            slots.slotProbability[k] = PictureModel::adapted(slots.slotProbability[k], 1);
        }
    }
    return bits;
}

TEST(Pass, ItsBitsAreThoseOfItsPicture)
{
    const std::vector<NamedPicture> inputs = {
        {"gradient", gradientPicture()},
        {"noisy halves", noisyHalves()},
        {"noise of 40 colours", noise(7, 40)},
    };
    for (const NamedPicture& input : inputs) {
        const Search::PaletteView view(input.picture, Palette::seed(input.picture));
        // Lambdas for a long text and a short one, where runs hold most
        // paths to a few states.
        for (const int64_t lambda : {int64_t{300}, int64_t{30000}}) {
            for (const int32_t width : {1, 6, 12}) {
                for (const bool dropRepeats : {false, true}) {
                    SCOPED_TRACE(input.name + ", lambda " + std::to_string(lambda) + ", beam " +
                                 std::to_string(width) + (dropRepeats ? ", repeats dropped" : ""));
                    Search::Effort effort = Search::effortFor(Search::defaultEffort, 64);
                    effort.beamWidth = width;
                    effort.dropRepeats = dropRepeats;
                    const Search::PassResult pass =
                        Search::runPass(input.picture, view, effort, lambda);
                    EXPECT_EQ(pass.bits, modelBits(pass.picture));
                    EXPECT_GT(PictureModel::textLength(pass.picture), 0U);
                    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
                        ASSERT_EQ(pass.picture.pixels[i], view.colour(pass.entries[i]));
                    }
                }
            }
        }
    }
}

} // namespace
