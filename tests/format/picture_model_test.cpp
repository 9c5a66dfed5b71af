/*
 * Pins the numbers the picture model gives: how a slot's probability moves, and what decoding the
 * embedded text leaves in the decoder, the slots and the pixels. The fixture decodes that text
 * once and its tests just read the shared result, so their order does not matter. The last test
 * decodes a stream that runs out of slots.
 */
#include "picture_model.h"
#include "picture_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace picturetext;

namespace {

using PictureModel::pixelCount;

// Acceptance takes a sixteenth off p, 16,384 - 1,024 = 15,360; rejection adds a sixteenth of the
// distance to 32,768. The sixteenth is rounded down, so it is 0 at 15 and at 32,753, and p goes no
// further.
TEST(Adaptation, StepsAndStallsAtTheEnds)
{
    struct Case {
        Probability p;
        int32_t accepted;
        Probability after;
    };
    const Case cases[] = {
        {16'384, 1, 15'360}, {15'360, 1, 14'400}, {14'400, 1, 13'500}, // pixels 0 to 2
        {16'384, 0, 17'408}, {15, 1, 15},         {16, 1, 15},
        {32'753, 0, 32'753}, {32'752, 0, 32'753},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p) + (c.accepted != 0 ? " accepted" : " rejected"));
        EXPECT_EQ(PictureModel::adapted(c.p, c.accepted), c.after);
    }
}

// The embedded picture, decoded once into states of the fixture's own.
class EmbeddedPicture : public ::testing::Test {
protected:
    // Static because gtest makes a new fixture object for each test, while SetUpTestSuite runs
    // once for them all.
    static inline RangeDecoder decoder{pictureText, pictureTextLength};
    static inline CandidateSlots slots;
    static inline PictureStore picture;
    static inline const auto& pixels = picture.pixels;

    static void SetUpTestSuite()
    {
        ASSERT_EQ(PictureModel::decodePicture(decoder, slots, picture), pixelCount);
    }
};

TEST_F(EmbeddedPicture, ReadsTheWholeTextAndEndsOnCodeZero)
{
    EXPECT_EQ(decoder.cursor - pictureText, 310);
    EXPECT_EQ(decoder.missingDigits, 0);
    EXPECT_EQ(decoder.code, 0);
    // The range carries the effect of all the splits and renormalisations before it, so a change
    // in that arithmetic can show here.
    EXPECT_EQ(decoder.range, 2'079'286);
}

TEST_F(EmbeddedPicture, FirstPixels)
{
    const Colour first[] = {0, 0, 0, 0x8CF96A, 0x8CF96A, 0x8CF96A, 0x4747BA};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(pixels[i], first[i]) << "pixel " << i;
    }
}

TEST_F(EmbeddedPicture, EscapeColoursBecomeSlotsInOrder)
{
    struct Escape {
        Colour colour;
        int32_t firstPixel;
    };
    const Escape escapes[] = {
        {0x8CF96A, 3},   {0x4747BA, 6},   {0x58614C, 17},  {0xC37657, 43},  {0xCF507A, 126},
        {0x40522B, 166}, {0x6B3460, 312}, {0x3498ED, 572}, {0x4E4E76, 613},
    };
    // Three slots come before the escapes, and the nine escapes make 12.
    ASSERT_EQ(slots.slotCount, 12);
    for (int32_t k = 0; k < 9; ++k) {
        const Escape& e = escapes[k];
        EXPECT_EQ(slots.slots[3 + k], e.colour) << "slot " << 3 + k;
        int32_t first = 0;
        // An absent colour ends the search at pixelCount, so the check fails without a read past
        // the array.
        while (first < pixelCount && pixels[first] != e.colour) {
            ++first;
        }
        EXPECT_EQ(first, e.firstPixel) << "slot " << 3 + k;
    }
}

TEST_F(EmbeddedPicture, FinalProbabilities)
{
    const Probability expected[] = {10'314, 14'380, 17'018, 32'302, 31'666, 28'000,
                                    29'404, 26'238, 25'232, 28'290, 16'868, 8'595};
    for (int32_t k = 0; k < PictureModel::maxSlots; ++k) {
        // Slots that were not opened still have the even starting probability.
        EXPECT_EQ(slots.slotProbability[k], k < 12 ? expected[k] : 16'384) << "slot " << k;
    }
}

TEST_F(EmbeddedPicture, ColourCensus)
{
    std::map<Colour, int32_t> census;
    for (const Colour colour : pixels) {
        ++census[colour];
    }
    const std::map<Colour, int32_t> expected = {
        {0x4747BA, 171}, {0xCF507A, 157}, {0xC37657, 118}, {0, 112},       {0x3498ED, 111},
        {0x8CF96A, 104}, {0x58614C, 91},  {0x4E4E76, 78},  {0x40522B, 41}, {0x6B3460, 41},
    };
    // The nine escape colours and 0, 1,024 pixels in all; comparing whole maps also catches a
    // stray colour.
    EXPECT_EQ(census, expected);
}

TEST(DecodePicture, StopsWhereATextWouldNeedA97thSlot)
{
    // Digit 0 everywhere rejects every slot and escapes with colour 0, so each
    // pixel appends a slot: pixel 93 finds all 96 taken.
    const std::string spaces(20'000, ' ');
    RangeDecoder decoder(spaces.data(), spaces.size());
    CandidateSlots slots;
    PictureStore picture;
    EXPECT_EQ(PictureModel::decodePicture(decoder, slots, picture), 93);
    EXPECT_EQ(slots.slotCount, PictureModel::maxSlots);
    // Nothing was read past the end, so the full slots stopped the decoding.
    EXPECT_EQ(decoder.missingDigits, 0);
}

} // namespace
