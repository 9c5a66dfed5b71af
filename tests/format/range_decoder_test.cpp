/*
 * Checks the decoder's arithmetic one step at a time: priming, the first decision on the embedded
 * text, then single decisions on states set by hand.
 */
#include "picture_text.h"
#include "range_coder.h"

#include <gtest/gtest.h>

#include <string>

using namespace picturetext;

namespace {

TEST(RangeDecoder, PrimingReadsFourDigits)
{
    RangeDecoder decoder(pictureText, pictureTextLength);
    // Four digits in base 96: 81 * 96^3 + 61 * 96^2 + 8 * 96 + 21.
    prime(decoder);
    // 0x71 0x5D 0x28 0x35 are the digits 81 61 8 21.
    EXPECT_EQ(decoder.code, 72'226'581);
    EXPECT_EQ(decoder.range, 84'049'920);
    EXPECT_EQ(decoder.cursor - pictureText, 4);
}

TEST(RangeDecoder, FirstDecisionWorksOnThePrimedState)
{
    RangeDecoder decoder(pictureText, pictureTextLength);
    prime(decoder);
    // The split is (84,049,920 >> 15) * 16,384 = 42,024,960. The code is not below it, so the bit
    // is 1 and the split is taken off the code. The range left is above 96^3, so no digit is read.
    EXPECT_EQ(decodeBit(decoder, 16'384), 1);
    EXPECT_EQ(decoder.range, 42'024'960);
    EXPECT_EQ(decoder.code, 30'201'621);
    EXPECT_EQ(decoder.cursor - pictureText, 4);
}

struct DecisionCase {
    const char* name;
    int32_t code;
    int32_t range;
    Probability p;
    std::string text; // what renormalisation may read
    int32_t bit;
    int32_t codeAfter;
    int32_t rangeAfter;
    int32_t charactersRead;
    int32_t missingDigits;
};

TEST(RangeDecoder, DecodeBitOnCraftedStates)
{
    const DecisionCase cases[] = {
        // 2565 * 16384: an even probability halves the initial range exactly.
        {"below split is 0", 42'024'959, 84'049'920, 16'384, "", 0, 42'024'959, 42'024'960, 0, 0},
        {"above split is 1", 42'024'961, 84'049'920, 16'384, "", 1, 1, 42'024'960, 0, 0},
        {"code equal to split is 1", 42'024'960, 84'049'920, 16'384, "", 1, 0, 42'024'960, 0, 0},
        // 884736 >> 15 = 27; 27 * 15 = 405 needs two digits to pass 96^3 again.
        {"renormalises by two digits", 0, 884'736, 15, "!\"", 0, 98, 3'732'480, 2, 0},
        // 884736 - 405 = 884331 needs one digit.
        {"renormalises by one digit", 405, 884'736, 15, "~", 1, 94, 84'895'776, 1, 0},
        {"past the end reads zeros", 0, 884'736, 15, "!", 0, 96, 3'732'480, 1, 1},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        RangeDecoder decoder(c.text.data(), c.text.size());
        // Set directly in place of priming, so the text holds just the digits that renormalisation
        // reads. With "!\"", digits 1 and 2, code 0 becomes 1 and then 1 * 96 + 2 = 98.
        decoder.code = c.code;
        decoder.range = c.range;
        EXPECT_EQ(decodeBit(decoder, c.p), c.bit);
        EXPECT_EQ(decoder.code, c.codeAfter);
        EXPECT_EQ(decoder.range, c.rangeAfter);
        EXPECT_EQ(decoder.cursor - c.text.data(), c.charactersRead);
        EXPECT_EQ(decoder.missingDigits, c.missingDigits);
    }
}

} // namespace
