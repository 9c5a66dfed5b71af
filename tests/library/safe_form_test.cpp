// The safe form: the conversion both ways, the check, the reading rule that
// tells the forms apart, and the encoder's side of that rule.
#include "picture_text.h"
#include "picturetext/picturetext.h"
#include "safe_form.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace picturetext;

const std::string program(pictureText, pictureTextLength);

std::string randomDigits(std::mt19937& random, size_t length)
{
    std::uniform_int_distribution<int> digit(RangeCoder::digitZero, RangeCoder::lastDigit);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += static_cast<char>(digit(random));
    }
    return text;
}

bool allInAlphabet(const std::string& text)
{
    for (const char c : text) {
        if (!SafeForm::inAlphabet(c)) {
            return false;
        }
    }
    return true;
}

PictureStore decoded(const std::string& text)
{
    PictureStore picture;
    EXPECT_EQ(PictureModel::decodeCheckedText(text.data(), text.size(), picture).fault,
              PictureModel::TextFault::none)
        << text;
    return picture;
}

// Worked by hand from the rule, for other readers to start from.
TEST(SafeForm, SpellsSmallTextsAsWorkedOut)
{
    struct Row {
        std::string plain;
        bool clear;
        std::string safe;
    } rows[] = {
        {" ", false, "!!!!"}, // 0: every digit and the check 0
        {"!", true, "!%s~"},  // V = 3; S = 3 * 3 = 9, C = 7732 = 76 + 87 * 88
        // The program's text, worked out by another program from the rule.
        {program, false,
         "#u}r:|?|UBQOq[oD]nFyG@;H4_qP})-Jau%AuDKTZDq:Be3%*5w=7Jj2)~|#6!kfN+WBV|mQcy`Vh4e+hWmI6z"
         "3iWc{/hIZLS`*8#$p4eHZH3.6qyhLEscqj5~VWeRo|E`Q4hf{%pVszM8:t4NP=n4h74N7o;*4)W_NyApP,;$1c7"
         "mcXhlzq7}n]y~+LnyvS9%GWSmjY3N!aovB;,OW?e;pD6N%/PR{a9=L$qwRQq3[EN-*pV!mS%73hLtx_J%1Ii-"
         "EHkAhcWBxD}{?9GI?1CJ7_EZO(B,Jz3773*%qo?Y{TDdEJ0l7585y~(=*}a)O"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SafeForm::safeOf(row.plain, row.clear), row.safe);
        const SafeForm::Read read = SafeForm::plainOf(row.safe);
        EXPECT_EQ(read.fault, SafeForm::Fault::none);
        EXPECT_EQ(read.plain, row.plain);
        EXPECT_EQ(read.clear, row.clear);
    }
}

// Leading spaces are leading zeros of the number, and must come back; the
// largest number of each length, declared clear, needs every safe digit.
TEST(SafeForm, RoundTripsEveryLengthAndFlag)
{
    std::mt19937 random(7);
    for (size_t length = 1; length <= 400; ++length) {
        const std::string texts[] = {
            randomDigits(random, length), "  " + randomDigits(random, length + 1) + " ",
            std::string(length, ' '), std::string(length, char(RangeCoder::lastDigit))};
        for (const std::string& plain : texts) {
            for (const bool clear : {false, true}) {
                SCOPED_TRACE(plain + (clear ? " clear" : ""));
                const std::string safe = SafeForm::safeOf(plain, clear);
                ASSERT_EQ(safe.size(), SafeForm::safeLength(plain.size()));
                EXPECT_TRUE(SafeForm::looksSafe(safe));
                const SafeForm::Read read = SafeForm::plainOf(safe);
                ASSERT_EQ(read.fault, SafeForm::Fault::none);
                EXPECT_EQ(read.plain, plain);
                EXPECT_EQ(read.clear, clear);
            }
        }
        // 2 * 96^n - 1 needs all m digits, so m is the least that holds it.
        EXPECT_NE(SafeForm::safeOf(std::string(length, char(RangeCoder::lastDigit)), true)[0],
                  SafeForm::alphabet[0]);
    }
}

// Every length a text can have has a safe length of its own, and the safe
// lengths between are no safe text's.
TEST(SafeForm, TellsThePlainLengthFromTheSafeLength)
{
    size_t previous = SafeForm::checkLength;
    for (size_t length = 1; length <= PICTURETEXT_MAX_TEXT_LENGTH; ++length) {
        const size_t safe = SafeForm::safeLength(length);
        ASSERT_GT(safe, previous);
        ASSERT_EQ(SafeForm::plainLength(safe), length);
        for (size_t between = previous + 1; between < safe; ++between) {
            ASSERT_EQ(SafeForm::plainLength(between), std::nullopt) << between;
        }
        previous = safe;
    }
    EXPECT_EQ(SafeForm::plainLength(0), std::nullopt);
    EXPECT_EQ(SafeForm::plainLength(2), std::nullopt);
}

// Every character changed to every other safe one, and every pair of
// unlike neighbours swapped, fails the check; the long text puts data
// digits past the prime's worth of weights.
TEST(SafeForm, CheckCatchesEveryChangeAndSwap)
{
    std::mt19937 random(11);
    const std::string texts[] = {SafeForm::safeOf(" ", false), SafeForm::safeOf(program, true),
                                 SafeForm::safeOf(randomDigits(random, 40), false),
                                 SafeForm::safeOf(randomDigits(random, 7800), true)};
    for (const std::string& safe : texts) {
        ASSERT_EQ(SafeForm::plainOf(safe).fault, SafeForm::Fault::none);
        const bool everyCharacter = safe.size() < 1000;
        for (size_t i = 0; i < safe.size(); ++i) {
            for (const char c : SafeForm::alphabet) {
                if (c == safe[i] || (!everyCharacter && c != SafeForm::alphabet[0] &&
                                     c != SafeForm::alphabet.back())) {
                    continue;
                }
                std::string changed = safe;
                changed[i] = c;
                ASSERT_EQ(SafeForm::plainOf(changed).fault, SafeForm::Fault::badCheck)
                    << "offset " << i << " to " << c;
            }
            if (i + 1 < safe.size() && safe[i] != safe[i + 1]) {
                std::string swapped = safe;
                std::swap(swapped[i], swapped[i + 1]);
                ASSERT_EQ(SafeForm::plainOf(swapped).fault, SafeForm::Fault::badCheck)
                    << "offset " << i;
            }
        }
    }
}

// A number no plain text of its length reaches, with a check that holds.
std::string tooLarge(size_t plainLength)
{
    const std::string largest = SafeForm::safeOf(std::string(plainLength, '\x7f'), true);
    std::string data(largest.size() - SafeForm::checkLength, SafeForm::alphabet.back());
    uint64_t sum = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        sum += (i + 2) * (SafeForm::base - 1);
    }
    const uint64_t check =
        (SafeForm::checkModulus - sum % SafeForm::checkModulus) % SafeForm::checkModulus;
    return data + SafeForm::alphabet[check % SafeForm::base] +
           SafeForm::alphabet[check / SafeForm::base];
}

struct ReadRow {
    const char* name;
    std::string input;
    int form;
    int status;
    std::string text; // the plain text read
    int clear;
    size_t where; // for a fault
};

// The reading rule: what each form of input reads as, told each form.
TEST(SafeForm, ReadsByTheRule)
{
    const std::string safe = SafeForm::safeOf(program, true);
    const std::string oldLookingSafe = "%*)/CU0Lxv"; // a plain text an encoder once wrote
    ASSERT_TRUE(allInAlphabet(oldLookingSafe));
    std::string literal(picturetext_cxx_literal(safe.data(), safe.size(), nullptr, 0), '\0');
    picturetext_cxx_literal(safe.data(), safe.size(), literal.data(), literal.size() + 1);
    std::string wrong = safe;
    wrong[5] = wrong[5] == '!' ? '#' : '!';
    std::string plainLooking = safe;
    plainLooking[7] = ' ';
    const std::string large = tooLarge(program.size());
    size_t firstOutside = 0;
    while (SafeForm::inAlphabet(program[firstOutside])) {
        ++firstOutside;
    }
    size_t noSafeLength = SafeForm::safeLength(1) + 1;
    while (SafeForm::plainLength(noSafeLength)) {
        ++noSafeLength;
    }
    // Told plain, a safe text is read as the plain text it would be.
    size_t asPlainWhere = 0;
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    const int asPlain = picturetext_decode(safe.data(), safe.size(), rgb, &asPlainWhere);
    ASSERT_NE(asPlain, PICTURETEXT_OK);
    const ReadRow rows[] = {
        {"plain", program, PICTURETEXT_FORM_AUTO, PICTURETEXT_OK, program, 0, 0},
        {"plain told plain", program, PICTURETEXT_FORM_PLAIN, PICTURETEXT_OK, program, 0, 0},
        {"plain told safe", program, PICTURETEXT_FORM_SAFE, PICTURETEXT_NOT_SAFE, "", 0,
         firstOutside},
        {"safe", safe, PICTURETEXT_FORM_AUTO, PICTURETEXT_OK, program, 1, 0},
        {"safe told safe", safe + "\r\n", PICTURETEXT_FORM_SAFE, PICTURETEXT_OK, program, 1, 0},
        {"safe with LF", safe + "\n", PICTURETEXT_FORM_AUTO, PICTURETEXT_OK, program, 1, 0},
        {"safe as literals", literal, PICTURETEXT_FORM_AUTO, PICTURETEXT_OK, program, 1, 0},
        {"safe told plain", safe, PICTURETEXT_FORM_PLAIN, asPlain, "", 0, asPlainWhere},
        {"old text that looks safe", oldLookingSafe, PICTURETEXT_FORM_AUTO, PICTURETEXT_BAD_CHECK,
         "", 0, oldLookingSafe.size() - 2},
        {"old text told plain", oldLookingSafe, PICTURETEXT_FORM_PLAIN, PICTURETEXT_OK,
         oldLookingSafe, 0, 0},
        {"safe with a typo", wrong, PICTURETEXT_FORM_AUTO, PICTURETEXT_BAD_CHECK, "", 0,
         safe.size() - 2},
        {"safe with a space", plainLooking, PICTURETEXT_FORM_SAFE, PICTURETEXT_NOT_SAFE, "", 0, 7},
        {"safe one short", safe.substr(1), PICTURETEXT_FORM_AUTO, PICTURETEXT_BAD_CHECK, "", 0,
         safe.size() - 3},
        {"no safe length", std::string(noSafeLength, '!'), PICTURETEXT_FORM_SAFE,
         PICTURETEXT_NOT_SAFE, "", 0, noSafeLength},
        {"beyond every text", large, PICTURETEXT_FORM_AUTO, PICTURETEXT_TOO_LARGE, "", 0,
         program.size()},
        {"safe of a text too short", SafeForm::safeOf(program.substr(0, 100), false),
         PICTURETEXT_FORM_AUTO, PICTURETEXT_TOO_SHORT, "", 0, 100},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text(PICTURETEXT_MAX_TEXT_LENGTH + 1, '\0');
        size_t length = 0;
        size_t where = 99;
        int clear = 7;
        const int status = picturetext_read(row.input.data(), row.input.size(), row.form,
                                            text.data(), text.size(), &length, &clear, &where);
        EXPECT_EQ(status, row.status) << picturetext_status_name(status);
        EXPECT_EQ(clear, row.clear);
        if (row.status == PICTURETEXT_OK) {
            EXPECT_EQ(text.substr(0, length), row.text);
        } else {
            EXPECT_EQ(where, row.where);
        }
    }
}

// Plain texts an encoder wrote before it saw to the rule, every character
// in the safe alphabet; each now gets one outside it, and the same picture.
TEST(SafeForm, UnmistakableKeepsThePicture)
{
    const std::string texts[] = {"%*)/CU0Lxv", "!NjtZ_pr6f", "#d{2Z_lri)U?nA-D",
                                 "}QO30SK?Jg483uF)$.-,75", "}{yKNWuy.+sh3sfdkqJYv4D0jh,."};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(allInAlphabet(text));
        const std::string changed = SafeForm::unmistakable(text);
        EXPECT_FALSE(allInAlphabet(changed)) << changed;
        EXPECT_EQ(changed.size(), text.size());
        EXPECT_EQ(decoded(changed), decoded(text));
    }
    EXPECT_EQ(SafeForm::unmistakable(program), program);
}

// Flat colours whose short texts were all in the safe alphabet, at budgets
// and exactly.
TEST(SafeForm, EncoderWritesNoTextThatLooksSafe)
{
    for (int32_t seed = 0; seed < 6; ++seed) {
        const Colour colour = 0x102030 + seed * 0x2a1b3c;
        const PictureStore picture = pictureOf([&](int32_t, int32_t) { return colour; });
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        PictureModel::rgbOf(picture, rgb);
        for (const size_t budget : {0, 10, 16, 40}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " budget " << budget);
            picturetext_options options;
            picturetext_default_options(&options);
            options.max_length = budget;
            options.effort = 1;
            char text[64];
            picturetext_result result;
            ASSERT_EQ(picturetext_encode(rgb, &options, text, sizeof text, &result),
                      PICTURETEXT_OK);
            EXPECT_FALSE(allInAlphabet(text)) << text;
            EXPECT_EQ(decoded(text), picture);
        }
    }
}

} // namespace
