// The C interface as another program sees it: bytes in, statuses and their
// words out, the options of an encode, the fit, and many threads at once.
#include "picture_text.h"
#include "picturetext/picturetext.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace picturetext;

namespace {

using Rgb = std::array<unsigned char, size_t(PICTURETEXT_RGB_BYTES)>;

// Packs a picture into the flat bytes the C interface takes. `PictureModel::pictureOf` is the way
// back, and the tests use the pair to compare in whichever form is handier.
Rgb rgbOf(const PictureStore& picture)
{
    Rgb rgb{};
    PictureModel::rgbOf(picture, rgb.data());
    return rgb;
}

// Asks twice, as a C caller would: the first call has no buffer and only returns the length, the
// second fills a string of exactly that length. `text` is what the message may quote from or count
// in; left out, it is passed as no characters.
std::string messageOf(int status, size_t where, std::string_view text = {})
{
    const size_t length = picturetext_message(status, where, text.data(), text.size(), nullptr, 0);
    std::string message(length, '\0');
    // The capacity counts the NUL, hence `length + 1`. That last byte lands on the string's own
    // terminator, so `message` keeps its length and holds no stray NUL.
    picturetext_message(status, where, text.data(), text.size(), message.data(), length + 1);
    return message;
}

picturetext_options defaultOptions()
{
    picturetext_options options;
    picturetext_default_options(&options);
    return options;
}

// What one call of `encode` gave. `text` is filled only when `status` is `PICTURETEXT_OK`, so an
// empty `text` marks a failed encode; `result` is kept either way, because a failure reports
// through it too.
struct Encoded {
    int status;
    std::string text;
    picturetext_result result;
};

// Encodes with room for the longest text and its NUL, so a status here is about the picture and
// the options and not about the buffer.
Encoded encode(const Rgb& rgb, const picturetext_options& options)
{
    Encoded out{};
    // The filler is not a NUL, so the check on the byte after the text shows that the encode wrote
    // its terminator there, and not that the buffer happened to be zero.
    std::string buffer(PICTURETEXT_MAX_TEXT_LENGTH + 1, '#');
    out.status =
        picturetext_encode(rgb.data(), &options, buffer.data(), buffer.size(), &out.result);
    if (out.status == PICTURETEXT_OK) {
        EXPECT_EQ(buffer[out.result.length], '\0');
        out.text = buffer.substr(0, out.result.length);
    }
    return out;
}

// 1024 different colours: red steps by 8 with the column and green by 8 with the row, each from 0
// to 248. That is far beyond the 93 an exact text can hold, so encodes of this picture have to
// lose something.
PictureStore gradient()
{
    return pictureOf(
        [](int32_t x, int32_t y) { return PictureModel::colourOf(8 * x, 8 * y, 128); });
}

// The picture that the program's own text decodes to. Since it came from a text, it has an exact
// one, of `pictureTextLength` characters; the tests use it where an exact encode or a shorter
// lossy one is wanted.
PictureStore programPicture()
{
    PictureStore picture;
    EXPECT_EQ(PictureModel::decodeCheckedText(pictureText, pictureTextLength, picture).fault,
              PictureModel::TextFault::none);
    return picture;
}

// The text decodes to a picture whose error, PSNR and colours are the ones
// the encode reported.
void expectDecodesAsReported(const Rgb& input, const Encoded& encoded)
{
    // A fatal check leaves only this function, not the test that called it. It comes first because
    // a failed encode has no text to decode.
    ASSERT_EQ(encoded.status, PICTURETEXT_OK) << messageOf(encoded.status, encoded.result.where);
    EXPECT_EQ(encoded.text.size(), encoded.result.length);
    Rgb decoded{};
    ASSERT_EQ(picturetext_decode(encoded.text.data(), encoded.text.size(), decoded.data(), nullptr),
              PICTURETEXT_OK);
    const PictureStore picture = PictureModel::pictureOf(decoded.data());
    // The error is recomputed from the decoded bytes, so the reported PSNR is held against what a
    // reader of the text would see and not against the encoder's own account.
    const int64_t error = squaredError(PictureModel::pictureOf(input.data()), picture);
    // An exact text has no error and its PSNR is infinite. It needs its own branch: the formula
    // would divide by zero, and the difference of two infinities is not a number, which no
    // tolerance accepts.
    if (error == 0) {
        EXPECT_TRUE(std::isinf(encoded.result.psnr)) << encoded.result.psnr;
    } else {
        // The error is a sum over every byte, so dividing by the byte count gives the mean. A sum
        // equal to `PICTURETEXT_RGB_BYTES` is a mean of 1 and gives 10 log10(65025), about 48.13
        // dB.
        EXPECT_NEAR(encoded.result.psnr,
                    10 * std::log10(255.0 * 255.0 * PICTURETEXT_RGB_BYTES / double(error)), 1e-9);
    }
    // Colours are counted in the decoded picture, not in the input: a lossy text of the
    // 1024-colour gradient reports the few it kept.
    EXPECT_EQ(size_t(encoded.result.colours),
              std::set<Colour>(picture.pixels.begin(), picture.pixels.end()).size());
}

TEST(CDecode, TheProgramsTextGivesItsListing)
{
    std::ifstream listing(PICTURE_LISTING);
    Rgb expected{};
    for (unsigned char& value : expected) {
        // Read as an `int`, because `>>` into an `unsigned char` would take a single character,
        // '2' out of "255", and not the number. A listing that is missing or too short fails at
        // the first value that cannot be read.
        int channel = -1;
        ASSERT_TRUE(listing >> channel);
        value = static_cast<unsigned char>(channel);
    }
    Rgb rgb{};
    EXPECT_EQ(picturetext_decode(pictureText, pictureTextLength, rgb.data(), nullptr),
              PICTURETEXT_OK);
    EXPECT_EQ(rgb, expected);
}

// Every fault of a text, where it is, and the words picturetext prints for
// it; the picture is left as it was.
TEST(CDecode, FaultsSayWhatAndWhere)
{
    const std::string program(pictureText, pictureTextLength);
    // The program's text with one character replaced. It works on a copy, so the cases do not
    // build on each other's damage.
    auto with = [&](size_t offset, char c) {
        std::string text = program;
        text[offset] = c;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        int status;
        size_t where;
        const char* message;
    };
    // `where` depends on the status: an offset into the text for a bad character, the text's
    // length when it is too short, the offset of the first character too many, but a pixel number
    // when the slots run out. The count in the words for characters left over comes from the
    // text's size: 311 - 310 is 1 and takes the singular, 620 - 310 is 310 and takes the plural.
    const Case cases[] = {
        {"empty", "", PICTURETEXT_EMPTY_TEXT, 0, "text is empty"},
        {"a control character", with(17, '\x1f'), PICTURETEXT_BAD_CHARACTER, 17,
         "text: character 0x1F at offset 17 is not a digit (0x20 to 0x7F)"},
        {"a byte above DEL", with(0, '\x80'), PICTURETEXT_BAD_CHARACTER, 0,
         "text: character 0x80 at offset 0 is not a digit (0x20 to 0x7F)"},
        {"one character short", program.substr(0, 309), PICTURETEXT_TOO_SHORT, 309,
         "text: ends after 309 characters, before the last pixel"},
        {"one character over", program + "x", PICTURETEXT_LEFT_OVER, 310,
         "text: 1 character left over after the last pixel, from offset 310"},
        {"the text twice", program + program, PICTURETEXT_LEFT_OVER, 310,
         "text: 310 characters left over after the last pixel, from offset 310"},
        {"escapes past 96 slots", std::string(20'000, ' '), PICTURETEXT_TOO_MANY_SLOTS, 93,
         "text: pixel 93 needs a colour slot beyond the 96 there are"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rgb rgb;
        // A byte pattern to recognise afterwards: a decode that wrote pixels before it met the
        // fault would leave something other than 0xAB behind.
        rgb.fill(0xAB);
        size_t where = 0;
        EXPECT_EQ(picturetext_decode(c.text.data(), c.text.size(), rgb.data(), &where), c.status);
        EXPECT_EQ(where, c.where);
        // The words are built from the `where` just returned and not from the expected one, so
        // this covers the path a caller takes from a failed decode to its message.
        EXPECT_EQ(messageOf(c.status, where, c.text), c.message);
        Rgb untouched;
        untouched.fill(0xAB);
        EXPECT_EQ(rgb, untouched);
    }
}

// The words of the faults that need no text, and of a text's faults when
// the text is not given.
TEST(CMessage, EveryStatusHasItsWords)
{
    struct Case {
        int status;
        size_t where;
        const char* message;
    };
    // `where` carries different things here. Pixel 94 is row 2, column 30, since 94 = 2 x 32 + 30.
    // For a bad argument, 0 names none, a single digit is the argument's position, and two digits
    // are the argument and then the field of the options: 22 is field 2 of argument 2, `min_psnr`,
    // and 25 is field 5, `threads`. The last two rows are numbers outside the statuses, which
    // still get words.
    const Case cases[] = {
        {PICTURETEXT_OK, 0, "no fault"},
        {PICTURETEXT_BAD_CHARACTER, 17,
         "text: the character at offset 17 is not a digit (0x20 to 0x7F)"},
        {PICTURETEXT_LEFT_OVER, 310,
         "text: characters left over after the last pixel, from offset 310"},
        {PICTURETEXT_TOO_MANY_COLOURS, 94,
         "too many colours: pixel 94 (row 2, column 30) brings a colour beyond the 93 that fit "
         "besides 0 0 0"},
        {PICTURETEXT_TOO_SHORT_LENGTH, 6, "no text is shorter than 6 characters"},
        {PICTURETEXT_NOT_REACHED, 0, "no text found that reaches the target"},
        {PICTURETEXT_NO_ROOM, 141, "the output needs 141 bytes"},
        {PICTURETEXT_BAD_ARGUMENT, 0, "an argument is missing or out of range"},
        {PICTURETEXT_BAD_ARGUMENT, 3, "argument 3 is missing or out of range"},
        {PICTURETEXT_BAD_ARGUMENT, 22,
         "argument 2's min_psnr is one target too many or out of range"},
        {PICTURETEXT_BAD_ARGUMENT, 25,
         "argument 2's threads is one target too many or out of range"},
        {PICTURETEXT_BAD_CHECK, 317,
         "safe text: the check at offset 317 does not match: a character is wrong, missing or "
         "out of place"},
        {PICTURETEXT_NOT_SAFE, 40, "safe text: no safe text has 40 characters"},
        {PICTURETEXT_TOO_LARGE, 310,
         "safe text: spells a number beyond every text of 310 characters"},
        {14, 0, "unknown status 14"},
        {-1, 0, "unknown status -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // No text is passed, so the words have to do without it: a bad character is described by
        // its offset alone, and characters left over are not counted.
        EXPECT_EQ(messageOf(c.status, c.where), c.message);
    }
}

// The names the bindings give the statuses, in the statuses' order.
TEST(CStatusName, EveryStatusHasOne)
{
    // The order matters: the loop takes the first name for `PICTURETEXT_OK` and adds one for each
    // that follows. A new status needs its name at the matching place.
    const char* const names[] = {
        "ok",          "empty_text",     "bad_character",    "too_short",
        "left_over",   "too_many_slots", "too_many_colours", "too_short_length",
        "not_reached", "no_room",        "bad_argument",     "bad_check",
        "not_safe",    "too_large",
    };
    int status = PICTURETEXT_OK;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Fatal, because a null name has no string to compare. The loop would otherwise go on to
        // misreport each name after a gap.
        ASSERT_NE(picturetext_status_name(status), nullptr);
        EXPECT_STREQ(picturetext_status_name(status), name);
        ++status;
    }
    // Ties the list's length to the last status. With the null expected just past it, a status
    // added at the end without a name in this list makes the test fail.
    EXPECT_EQ(status, PICTURETEXT_TOO_LARGE + 1);
    EXPECT_EQ(picturetext_status_name(status), nullptr);
    EXPECT_EQ(picturetext_status_name(-1), nullptr);
}

// Like snprintf: the whole length whatever the room, as much as fits, and
// always a NUL; no buffer is no room, whatever the capacity says.
TEST(CMessage, CutsToItsRoom)
{
    const std::string whole = "text is empty";
    EXPECT_EQ(picturetext_message(PICTURETEXT_EMPTY_TEXT, 0, nullptr, 0, nullptr, 0), whole.size());
    EXPECT_EQ(picturetext_message(PICTURETEXT_EMPTY_TEXT, 0, nullptr, 0, nullptr, 10),
              whole.size());
    // The room counts the NUL: 5 bytes hold "text" and its NUL, while the return value is still
    // the 13 characters of the whole message. `out[5]` lies beyond the room given and holds the
    // literal's own NUL.
    char out[6] = "#####";
    EXPECT_EQ(picturetext_message(PICTURETEXT_EMPTY_TEXT, 0, nullptr, 0, out, 5), whole.size());
    EXPECT_STREQ(out, "text");
    EXPECT_EQ(out[5], '\0');
}

// Each way of asking, and what comes back.
TEST(CEncode, EachTarget)
{
    // The colours an exact text can bring of its own: the 96 slots less the fixed ones, which
    // leaves 93. `few` sits right at that limit, so one colour more would make its exact cases
    // impossible.
    const int32_t allowed = PictureModel::maxSlots - PictureModel::fixedSlots;
    const PictureStore few = manyColours(allowed);
    const size_t fewLength = exactText(few).size();
    // A length of 0 must not get through: as `max_length` it means that no length is asked for,
    // and the case "within its exact length" would quietly become the default encode.
    ASSERT_GT(fewLength, 0u);
    // One way of asking and the bounds its answer must keep. `maxLength` and `minPsnr` are what
    // the test expects of the result; what is asked of the encoder is in `options`.
    struct Case {
        const char* name;
        PictureStore picture;
        picturetext_options options;
        bool exact;       // the picture's exact text, byte for byte
        size_t maxLength; // at most this long
        double minPsnr;   // at least this good
    };
    // A 0 for the length, the PSNR or `exact` leaves that target unset. At most one of the three
    // may be set, or the encode is refused as a bad argument, so each call below sets just one.
    auto options = [](size_t maxLength, double minPsnr, int exact, int effort) {
        picturetext_options o = defaultOptions();
        o.max_length = maxLength;
        o.min_psnr = minPsnr;
        o.exact = exact;
        o.effort = effort;
        return o;
    };
    // With no target set the result depends on the colours: the 93-colour picture comes back
    // exact, the 1024-colour one is fitted into 310 characters. A length limit does not force a
    // loss either: given its exact length, `few` still gets its exact text.
    const Case cases[] = {
        {"default, 93 colours: exact", few, defaultOptions(), true, fewLength, 0},
        {"default, 1024 colours: within 310", gradient(), defaultOptions(), false, 310, 0},
        {"within 40 at effort 1", gradient(), options(40, 0, 0, 1), false, 40, 0},
        {"within 140 at effort 9", programPicture(), options(140, 0, 0, 9), false, 140, 0},
        {"within its exact length: exact", few, options(fewLength, 0, 0, 5), true, fewLength, 0},
        {"reaching 30 dB", gradient(), options(0, 30, 0, 1), false, PICTURETEXT_MAX_TEXT_LENGTH,
         30},
        {"exact, 93 colours", few, options(0, 0, 1, 5), true, fewLength, 0},
        {"exact, the program's", programPicture(), options(0, 0, 1, 5), true, pictureTextLength, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgb rgb = rgbOf(c.picture);
        const Encoded encoded = encode(rgb, c.options);
        expectDecodesAsReported(rgb, encoded);
        EXPECT_LE(encoded.text.size(), c.maxLength);
        // An exact text passes whatever is asked, its PSNR being infinite.
        EXPECT_GE(encoded.result.psnr, c.minPsnr);
        if (c.exact) {
            EXPECT_EQ(encoded.text, exactText(c.picture));
        } else {
            // The lossy cases must really lose something. The gradient has too many colours for an
            // exact text, and the program's picture is held to 140 characters where its exact text
            // takes 310.
            EXPECT_FALSE(std::isinf(encoded.result.psnr));
        }
    }
}

TEST(CEncode, FaultsSayWhatAndWhere)
{
    struct Case {
        const char* name;
        PictureStore picture;
        size_t maxLength;
        double minPsnr;
        int exact;
        int status;
        size_t where;
    };
    // `where` is the pixel that brings the colour too many in the first case and the shortest
    // length that would do in the second; the last has no place to point to and gives 0. Only one
    // target is set in each, so the status comes from the picture or the limit and not from a
    // clash of options.
    const Case cases[] = {
        {"exact, 94 colours", manyColours(94), 0, 0, 1, PICTURETEXT_TOO_MANY_COLOURS, 94},
        {"one under the shortest length", gradient(), 5, 0, 0, PICTURETEXT_TOO_SHORT_LENGTH, 6},
        {"a PSNR beyond reach", gradient(), 0, 200, 0, PICTURETEXT_NOT_REACHED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picturetext_options options = defaultOptions();
        options.max_length = c.maxLength;
        options.min_psnr = c.minPsnr;
        options.exact = c.exact;
        const Encoded encoded = encode(rgbOf(c.picture), options);
        EXPECT_EQ(encoded.status, c.status);
        EXPECT_EQ(encoded.result.where, c.where);
    }
    // A target out of reach still says how close the search came.
    picturetext_options unreachable = defaultOptions();
    // Out of reach for this picture whatever the search does. The least error that is not zero, 1
    // over the 3072 bytes, gives about 83 dB, so only an exact text would pass 200, and 1024
    // colours have none.
    unreachable.min_psnr = 200;
    const Encoded closest = encode(rgbOf(gradient()), unreachable);
    ASSERT_EQ(closest.status, PICTURETEXT_NOT_REACHED);
    // The result is filled in although the status is a failure. 6 is the shortest length there is,
    // and a PSNR between 0 and 200 is that of a real attempt that fell short.
    EXPECT_GE(closest.result.length, 6u);
    EXPECT_GT(closest.result.psnr, 0);
    EXPECT_LT(closest.result.psnr, 200);

    // The shortest length itself is enough.
    picturetext_options shortest = defaultOptions();
    // The limit is inclusive: 5 is refused above, 6 has to give a text that decodes.
    shortest.max_length = 6;
    expectDecodesAsReported(rgbOf(gradient()), encode(rgbOf(gradient()), shortest));
}

// Without room for the text and its NUL nothing is written, and `where`
// says how much room it needs; no buffer at all asks just that.
TEST(CEncode, NoRoomSaysTheBytesNeeded)
{
    // Forty colours: the exact text, which needs no search.
    const Rgb rgb = rgbOf(noise(3, 40));
    const picturetext_options options = defaultOptions();
    const Encoded whole = encode(rgb, options);
    ASSERT_EQ(whole.status, PICTURETEXT_OK);
    // The NUL is part of the room needed, so this is one more than `result.length`.
    const size_t needed = whole.text.size() + 1;

    picturetext_result result{};
    // No buffer with no capacity is a question about size and gets `PICTURETEXT_NO_ROOM`. No
    // buffer with a capacity above 0 is a bad argument instead, as the `BadArguments` test has it.
    EXPECT_EQ(picturetext_encode(rgb.data(), &options, nullptr, 0, &result), PICTURETEXT_NO_ROOM);
    EXPECT_EQ(result.where, needed);
    // Eight bytes more than needed, all filler. They are never offered as room, so they show a
    // write past the capacity, and the whole string shows whether the refused call wrote anything.
    std::string text(needed + 8, '#');
    EXPECT_EQ(picturetext_encode(rgb.data(), &options, text.data(), needed - 1, &result),
              PICTURETEXT_NO_ROOM);
    EXPECT_EQ(result.where, needed);
    EXPECT_EQ(text, std::string(needed + 8, '#'));
    EXPECT_EQ(picturetext_encode(rgb.data(), &options, text.data(), needed, &result),
              PICTURETEXT_OK);
    // Appending '\0' makes the expected string one longer, so the terminator is compared as well.
    // A capacity of exactly `needed` is enough.
    EXPECT_EQ(text.substr(0, needed), whole.text + '\0');
    EXPECT_EQ(text.substr(needed), std::string(8, '#'));
}

// What a caller that cannot read the header asks for: the same lengths, and
// the same encodes with plain arguments.
TEST(CEncode, LengthsAsTheHeaderHasThem)
{
    EXPECT_EQ(picturetext_max_text_length(), size_t(PICTURETEXT_MAX_TEXT_LENGTH));
    // Taken from the function and not written out as a number, so both sides of the limit are
    // tested against what a caller without the header would be told: one less is refused with this
    // length in `where`, the length itself gives a text.
    const size_t shortest = picturetext_shortest_length();
    picturetext_options options = defaultOptions();
    options.max_length = shortest - 1;
    const Encoded tooShort = encode(rgbOf(gradient()), options);
    EXPECT_EQ(tooShort.status, PICTURETEXT_TOO_SHORT_LENGTH);
    EXPECT_EQ(tooShort.result.where, shortest);
    options.max_length = shortest;
    expectDecodesAsReported(rgbOf(gradient()), encode(rgbOf(gradient()), options));
}

TEST(CEncode, PlainArgumentsGiveTheSameTexts)
{
    struct Case {
        const char* name;
        PictureStore picture;
        size_t maxLength;
        double minPsnr;
        int exact;
        int effort; // 0 for the default
    };
    // The failures are in the list on purpose: the plain call has to give the same status and the
    // same `where` as the call with options, not just the same texts.
    const Case cases[] = {
        {"default, 40 colours", noise(3, 40), 0, 0, 0, 0},
        {"default, 1024 colours", gradient(), 0, 0, 0, 1},
        {"within 40", programPicture(), 40, 0, 0, 2},
        {"within 90, default effort", gradient(), 90, 0, 0, 0},
        {"reaching 28 dB", gradient(), 0, 28, 0, 1},
        {"exact", programPicture(), 0, 0, 1, 0},
        {"exact, 94 colours", manyColours(94), 0, 0, 1, 0},
        {"under the shortest", gradient(), 5, 0, 0, 1},
        {"out of reach", gradient(), 0, 200, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgb rgb = rgbOf(c.picture);
        picturetext_options options = defaultOptions();
        options.max_length = c.maxLength;
        options.min_psnr = c.minPsnr;
        options.exact = c.exact;
        // The plain call reads effort 0 as the default, but the options refuse 0 as out of range.
        // The translation is made here, so both calls run at the same effort.
        options.effort = c.effort != 0 ? c.effort : options.effort;
        options.threads = 1;
        const Encoded expected = encode(rgb, options);
        std::string text(PICTURETEXT_MAX_TEXT_LENGTH + 1, '#');
        // These start at zero just as `encode` zeroes its result, so a value that a failing call
        // leaves unset compares equal on both sides.
        size_t length = 0;
        double psnr = 0;
        int colours = 0;
        size_t where = 0;
        const int status =
            picturetext_encode_plain(rgb.data(), c.maxLength, c.minPsnr, c.exact, c.effort, 1,
                                     text.data(), text.size(), &length, &psnr, &colours, &where);
        EXPECT_EQ(status, expected.status);
        EXPECT_EQ(length, expected.result.length);
        // Exact equality, not a tolerance: both calls should do the same computation. It holds for
        // exact texts too, since infinity equals infinity.
        EXPECT_EQ(psnr, expected.result.psnr);
        EXPECT_EQ(colours, expected.result.colours);
        EXPECT_EQ(where, expected.result.where);
        if (status == PICTURETEXT_OK) {
            EXPECT_EQ(text.substr(0, length + 1), expected.text + '\0');
        }
    }
    // Every result may be left out.
    std::string text(PICTURETEXT_MAX_TEXT_LENGTH + 1, '\0');
    // The temporary picture bytes live until the end of the full expression, so the pointer is
    // good for the length of the call.
    EXPECT_EQ(picturetext_encode_plain(rgbOf(noise(3, 40)).data(), 0, 0, 0, 0, 1, text.data(),
                                       text.size(), nullptr, nullptr, nullptr, nullptr),
              PICTURETEXT_OK);
    // `c_str()` cuts the buffer at the first NUL, which stands in for the length that was not
    // asked for.
    EXPECT_EQ(text.c_str(), exactText(noise(3, 40)));
}

TEST(CEncode, BadArguments)
{
    const Rgb rgb = rgbOf(gradient());
    std::string text(400, '\0');
    // One bad call, told in two numberings. `where` is the argument's position, or 20 plus the
    // field for the options: 22 `min_psnr`, 23 `exact`, 24 `effort`, 25 `threads`. `plainWhere` is
    // the position in the plain call, where those fields are arguments 3 to 6 and the text is 7.
    // `change` is a plain function pointer, so the lambdas given for it cannot capture.
    struct Case {
        const char* name;
        const unsigned char* rgb;
        bool noOptions;
        char* text;
        void (*change)(picturetext_options&);
        size_t where;      // the argument, or the options' field, at fault
        size_t plainWhere; // the same through picturetext_encode_plain; 0: none there
    };
    // When two targets clash, the later one is blamed: a length and a PSNR give 22, `exact` with
    // either gives 23. Effort 0 has no plain counterpart because there it asks for the default,
    // and missing options have none because the plain call takes no options. The value that is not
    // a number needs its own case, since a test for being below 0 is false for it.
    const Case cases[] = {
        {"no picture", nullptr, false, text.data(), [](picturetext_options&) {}, 1, 1},
        {"no options", rgb.data(), true, text.data(), [](picturetext_options&) {}, 2, 0},
        {"no text but room", rgb.data(), false, nullptr, [](picturetext_options&) {}, 3, 7},
        {"effort 0", rgb.data(), false, text.data(), [](picturetext_options& o) { o.effort = 0; },
         24, 0},
        {"effort 10", rgb.data(), false, text.data(), [](picturetext_options& o) { o.effort = 10; },
         24, 5},
        {"a length and a PSNR", rgb.data(), false, text.data(),
         [](picturetext_options& o) {
             o.max_length = 140;
             o.min_psnr = 30;
         },
         22, 3},
        {"exact and a length", rgb.data(), false, text.data(),
         [](picturetext_options& o) {
             o.exact = 1;
             o.max_length = 140;
         },
         23, 4},
        {"exact and a PSNR", rgb.data(), false, text.data(),
         [](picturetext_options& o) {
             o.exact = 1;
             o.min_psnr = 30;
         },
         23, 4},
        {"a negative PSNR", rgb.data(), false, text.data(),
         [](picturetext_options& o) { o.min_psnr = -1; }, 22, 3},
        {"a PSNR that is not a number", rgb.data(), false, text.data(),
         [](picturetext_options& o) { o.min_psnr = std::numeric_limits<double>::quiet_NaN(); }, 22,
         3},
        {"negative threads", rgb.data(), false, text.data(),
         [](picturetext_options& o) { o.threads = -1; }, 25, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picturetext_options options = defaultOptions();
        // Applied to fresh defaults each time, so a case holds only the fault it names.
        c.change(options);
        picturetext_result result{};
        // The capacity is that of `text` even when the pointer is null, which is what makes a
        // missing text a fault here and not a question about size.
        EXPECT_EQ(picturetext_encode(c.rgb, c.noOptions ? nullptr : &options, c.text, text.size(),
                                     &result),
                  PICTURETEXT_BAD_ARGUMENT);
        EXPECT_EQ(result.where, c.where);
        if (c.plainWhere != 0) {
            size_t where = 0;
            EXPECT_EQ(picturetext_encode_plain(c.rgb, options.max_length, options.min_psnr,
                                               options.exact, options.effort, options.threads,
                                               c.text, text.size(), nullptr, nullptr, nullptr,
                                               &where),
                      PICTURETEXT_BAD_ARGUMENT);
            EXPECT_EQ(where, c.plainWhere);
        }
    }
    // A result is optional.
    const picturetext_options options = defaultOptions();
    std::string room(PICTURETEXT_MAX_TEXT_LENGTH + 1, '\0');
    EXPECT_EQ(
        picturetext_encode(rgbOf(noise(3, 40)).data(), &options, room.data(), room.size(), nullptr),
        PICTURETEXT_OK);

    Rgb out{};
    size_t where = 0;
    // The picture is the third argument of a decode. The text is good here, so nothing but the
    // missing output can be blamed.
    EXPECT_EQ(picturetext_decode(pictureText, pictureTextLength, nullptr, &where),
              PICTURETEXT_BAD_ARGUMENT);
    EXPECT_EQ(where, 3u);
    EXPECT_EQ(picturetext_decode(nullptr, 5, out.data(), &where), PICTURETEXT_BAD_ARGUMENT);
    EXPECT_EQ(where, 1u);
    // A null text of length 0 is an empty text, not a missing argument; only a null with a length
    // above 0 is refused. `where` may be left out.
    EXPECT_EQ(picturetext_decode(nullptr, 0, out.data(), nullptr), PICTURETEXT_EMPTY_TEXT);
}

// An RGBA picture, row-major, from a function of column and row.
template <typename Pixel>
std::vector<unsigned char> rgba(int32_t width, int32_t height, Pixel pixel)
{
    // Rows from the top, four bytes a pixel and no padding between rows, as `picturetext_fit` is
    // given them.
    std::vector<unsigned char> bytes;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const std::array<unsigned char, 4> value = pixel(x, y);
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
    }
    return bytes;
}

using Rgba = std::array<unsigned char, 4>;
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
// White under an alpha of 0. A fit that ignored the alpha would show white, which none of the
// expected pictures in `ContainCoverStretch` has.
constexpr Rgba clear{255, 255, 255, 0};

struct Fitted {
    int status;
    PictureStore picture;
    long background;
};

// Runs one fit and turns its bytes into a picture to compare. `pixels` must hold width x height x
// channels bytes, because only the pointer is passed on and the call cannot check it.
Fitted fit(const std::vector<unsigned char>& pixels, int32_t width, int32_t height, int mode,
           long background, int channels = 4)
{
    Fitted out{};
    Rgb rgb{};
    out.status = picturetext_fit(pixels.data(), width, height, channels, mode, background,
                                 rgb.data(), &out.background);
    out.picture = PictureModel::pictureOf(rgb.data());
    return out;
}

// The picture `expected(x, y)` draws, as a fit would give it.
template <typename Pixel> PictureStore expectedPicture(Pixel expected)
{
    // The alpha is dropped: a fitted picture has no transparency left, so `expected` has to give
    // the colour after mixing with the background.
    return pictureOf([&](int32_t x, int32_t y) {
        const Rgba c = expected(x, y);
        return PictureModel::colourOf(c[0], c[1], c[2]);
    });
}

// The first pixel of `picture` further than `tolerance` from `expected` in
// some channel, or "" when there is none.
std::string firstFarFrom(const PictureStore& picture, const PictureStore& expected,
                         int32_t tolerance)
{
    // Goes by pixel, then by channel. A difference equal to the tolerance still passes: with 16, a
    // channel wanted at 255 may be 239 but not 238. The answer is a string so that a failed
    // comparison with "" prints the pixel and both values.
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        for (int32_t c = 0; c < PictureModel::channelCount; ++c) {
            const int32_t got = PictureModel::channel(picture.pixels[size_t(i)], c);
            const int32_t want = PictureModel::channel(expected.pixels[size_t(i)], c);
            if (std::abs(got - want) > tolerance) {
                return "pixel " + std::to_string(i) + " channel " + std::to_string(c) + " is " +
                       std::to_string(got) + " not " + std::to_string(want);
            }
        }
    }
    return "";
}

TEST(CFit, AnExact32x32RgbPassesThrough)
{
    const PictureStore picture = noise(5, 93);
    const Rgb rgb = rgbOf(picture);
    for (const int mode : {PICTURETEXT_CONTAIN, PICTURETEXT_COVER, PICTURETEXT_STRETCH}) {
        SCOPED_TRACE(mode);
        // Three channels, so there is no alpha, and a square input leaves nothing to pad or crop.
        // The three modes therefore agree, and the result must equal the input with no tolerance:
        // resampling at the same size may not change a value.
        const Fitted fitted = fit({rgb.begin(), rgb.end()}, 32, 32, mode,
                                  PICTURETEXT_BACKGROUND_AUTO, PictureModel::channelCount);
        EXPECT_EQ(fitted.status, PICTURETEXT_OK);
        EXPECT_EQ(fitted.picture, picture);
    }
}

// Contain keeps the proportions, centred on the background; cover fills the
// square from the centre; stretch fills it with all of the picture. Half of
// each input is transparent, which becomes the background too. The kernel
// softens and rings a little where red meets transparency, never by more
// than a sixteenth; a pixel in the wrong place is off by a whole colour.
TEST(CFit, ContainCoverStretch)
{
    // The same green twice, as the number the fit takes, 0xRRGGBB, and as the pixel expected in
    // the output. It differs from red, blue and the white under `clear`, so a background in the
    // wrong place shows.
    constexpr long green = 0x00FF00;
    constexpr Rgba padding{0, 255, 0, 255};
    // Left half red, right half transparent.
    const auto halves = [](int32_t width) {
        return [width](int32_t x, int32_t) { return x < width / 2 ? red : clear; };
    };
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<unsigned char> pixels;
        int mode;
        PictureStore expected;
    };
    // Contain scales by the longer side: 64 x 32 becomes 32 x 16, with (32 - 16) / 2 = 8 rows
    // above it; 96 x 32 becomes 32 x 10.67, rounded to 11 rows, and 10.5 rows above become 10. Red
    // fills half of the scaled width, so it ends at column 16 when wide, and at 8 + 8 = 16 when
    // tall. Cover takes columns 16 to 47 of the wide input and rows 32 to 63 of the tall one; the
    // blue at one end would show if the crop were not centred.
    const Case cases[] = {
        {"contain, wide: rows 8 to 23", 64, 32, rgba(64, 32, halves(64)), PICTURETEXT_CONTAIN,
         expectedPicture(
             [&](int32_t x, int32_t y) { return y >= 8 && y < 24 && x < 16 ? red : padding; })},
        {"contain, 3 to 1: 11 rows from row 10", 96, 32, rgba(96, 32, halves(96)),
         PICTURETEXT_CONTAIN, expectedPicture([&](int32_t x, int32_t y) {
             return y >= 10 && y < 21 && x < 16 ? red : padding;
         })},
        {"contain, tall: columns 8 to 23", 32, 64, rgba(32, 64, halves(32)), PICTURETEXT_CONTAIN,
         expectedPicture([&](int32_t x, int32_t) { return x >= 8 && x < 16 ? red : padding; })},
        {"cover, wide: the middle", 64, 32,
         rgba(64, 32, [](int32_t x, int32_t) { return x < 16   ? red
                                                      : x < 48 ? clear
                                                               : blue; }),
         PICTURETEXT_COVER, expectedPicture([&](int32_t, int32_t) { return padding; })},
        {"cover, tall: the middle", 32, 96,
         rgba(32, 96, [](int32_t x, int32_t y) { return y < 32   ? blue
                                                        : x < 16 ? red
                                                                 : clear; }),
         PICTURETEXT_COVER,
         expectedPicture([&](int32_t x, int32_t) { return x < 16 ? red : padding; })},
        {"stretch, wide", 64, 32, rgba(64, 32, halves(64)), PICTURETEXT_STRETCH,
         expectedPicture([&](int32_t x, int32_t) { return x < 16 ? red : padding; })},
        {"stretch, tall", 32, 64, rgba(32, 64, halves(32)), PICTURETEXT_STRETCH,
         expectedPicture([&](int32_t x, int32_t) { return x < 16 ? red : padding; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fitted fitted = fit(c.pixels, c.width, c.height, c.mode, green);
        EXPECT_EQ(fitted.status, PICTURETEXT_OK);
        // A background that was asked for is handed back unchanged, so a caller can read the
        // colour used from the same place in both the chosen and the automatic case.
        EXPECT_EQ(fitted.background, green);
        EXPECT_EQ(firstFarFrom(fitted.picture, c.expected, 16), "");
    }
}

// Partly transparent pixels mix with the background by their alpha, and an
// output pixel over several input pixels is their mean, except in the two
// columns at each side, where the kernel reaches past the picture and reads
// its edge column again.
TEST(CFit, AlphaAndAreaMix)
{
    // White at alpha 128 over black; 2 x 2 blocks of red and blue.
    const Fitted white = fit(rgba(64, 64,
                                  [](int32_t, int32_t) {
                                      return Rgba{255, 255, 255, 128};
                                  }),
                             64, 64, PICTURETEXT_STRETCH, 0x000000);
    // 255 x 128 / 255 over black is exactly 128, and the picture is the same all over, so neither
    // the kernel nor the edges can move it and no tolerance is needed.
    EXPECT_EQ(white.picture, expectedPicture([](int32_t, int32_t) { return Rgba{128, 128, 128}; }));
    const Fitted mixed =
        fit(rgba(64, 64, [](int32_t x, int32_t) { return x % 2 == 0 ? red : blue; }), 64, 64,
            PICTURETEXT_STRETCH, 0x000000);
    // A copy whose columns 0, 1, 30 and 31 are overwritten with the expected colour, which takes
    // them out of the comparison. The rows need no such care, since the input does not change from
    // row to row.
    PictureStore inside = mixed.picture;
    for (int32_t y = 0; y < PictureModel::pictureHeight; ++y) {
        for (const int32_t x :
             {0, 1, PictureModel::pictureWidth - 2, PictureModel::pictureWidth - 1}) {
            inside.pixels[size_t(y) * PictureModel::pictureWidth + size_t(x)] =
                PictureModel::colourOf(128, 0, 128);
        }
    }
    // Each output pixel covers one red and one blue column, so red and blue are both 255 / 2 =
    // 127.5. The tolerance of 1 allows for rounding either way.
    EXPECT_EQ(firstFarFrom(inside, expectedPicture([](int32_t, int32_t) {
                               return Rgba{128, 0, 128};
                           }),
                           1),
              "");
}

// Left to choose, the background is white under a dark picture and black
// under anything else, black costing nothing to code.
TEST(CFit, AutoBackgroundKeepsThePictureVisible)
{
    constexpr Rgba dark{20, 20, 30, 255};
    constexpr Rgba light{240, 240, 240, 255};
    constexpr Rgba grey{128, 128, 128, 255};
    struct Case {
        const char* name;
        Rgba shape;
        long background;
    };
    const Case cases[] = {
        {"dark on transparency: white", dark, 0xFFFFFF},
        {"light on transparency: black", light, 0x000000},
        {"grey on transparency: black", grey, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A disc of the colour on a transparent square, then padded.
        const auto shape = [&](int32_t x, int32_t y) {
            // A radius of 20 around (24, 24) keeps the disc inside the left half of the 96 x 48
            // input, so there is plenty of transparency beside it. Contain scales by a third, to
            // 32 x 16 in rows 8 to 23, and pads above and below.
            return (x - 24) * (x - 24) + (y - 24) * (y - 24) < 20 * 20 ? c.shape : clear;
        };
        const Fitted fitted =
            fit(rgba(96, 48, shape), 96, 48, PICTURETEXT_CONTAIN, PICTURETEXT_BACKGROUND_AUTO);
        EXPECT_EQ(fitted.status, PICTURETEXT_OK);
        EXPECT_EQ(fitted.background, c.background);
        // The corners are transparency and padding: both the background.
        const Colour background =
            PictureModel::colourOf(int32_t(c.background >> 16) & 0xFF,
                                   int32_t(c.background >> 8) & 0xFF, int32_t(c.background) & 0xFF);
        // The first and the last pixel lie in the padding. Row 16, column 31 lies inside the
        // scaled picture, over input columns 93 to 95, which are transparent. Together they show
        // that both kinds of gap get the one colour that was reported.
        EXPECT_EQ(fitted.picture.pixels[0], background);
        EXPECT_EQ(fitted.picture.pixels[PictureModel::pixelCount - 1], background);
        EXPECT_EQ(fitted.picture.pixels[16 * 32 + 31], background);
    }
}

TEST(CFit, BadArguments)
{
    const std::vector<unsigned char> pixels = rgba(4, 4, [](int32_t, int32_t) { return red; });
    Rgb rgb{};
    struct Case {
        const char* name;
        const unsigned char* pixels;
        int width, height, channels, mode;
        long background;
        unsigned char* rgb;
    };
    constexpr long automatic = PICTURETEXT_BACKGROUND_AUTO;
    // Each row breaks one argument and keeps the others usable. Several sit just outside what is
    // accepted: 2 and 5 channels around 3 and 4, modes -1 and 3 around the three there are, and
    // 0x1000000, one past the last colour 0xFFFFFF.
    const Case cases[] = {
        {"no pixels", nullptr, 4, 4, 4, PICTURETEXT_CONTAIN, automatic, rgb.data()},
        {"no output", pixels.data(), 4, 4, 4, PICTURETEXT_CONTAIN, automatic, nullptr},
        {"no width", pixels.data(), 0, 4, 4, PICTURETEXT_CONTAIN, automatic, rgb.data()},
        {"negative height", pixels.data(), 4, -1, 4, PICTURETEXT_CONTAIN, automatic, rgb.data()},
        {"2 channels", pixels.data(), 4, 4, 2, PICTURETEXT_CONTAIN, automatic, rgb.data()},
        {"5 channels", pixels.data(), 4, 4, 5, PICTURETEXT_CONTAIN, automatic, rgb.data()},
        {"fit -1", pixels.data(), 4, 4, 4, -1, automatic, rgb.data()},
        {"fit 3", pixels.data(), 4, 4, 4, 3, automatic, rgb.data()},
        {"background -2", pixels.data(), 4, 4, 4, PICTURETEXT_CONTAIN, -2, rgb.data()},
        {"background past 24 bits", pixels.data(), 4, 4, 4, PICTURETEXT_CONTAIN, 0x1000000,
         rgb.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picturetext_fit(c.pixels, c.width, c.height, c.channels, c.mode, c.background,
                                  c.rgb, nullptr),
                  PICTURETEXT_BAD_ARGUMENT);
    }
}

// Nothing is shared between calls: threads encoding and decoding at once,
// each in its own order, get what one thread gets.
TEST(CThreads, ManyAtOnceGiveWhatOneGives)
{
    const std::vector<Rgb> pictures = {rgbOf(programPicture()), rgbOf(gradient()),
                                       rgbOf(noise(9, 200))};
    // Goes with `pictures` by index, so a task is a picture and its length. All three need a
    // search, as each limit is too short for an exact text or the picture has too many colours for
    // one.
    const size_t lengths[] = {40, 140, 80};
    struct Result {
        std::string text;
        double psnr;
        Rgb decoded;
    };
    // One encode and the decode of its text. It is called from several threads at once: what it
    // captures is only read, and all it writes is local to the call or returned.
    auto run = [&](size_t task) {
        picturetext_options options = defaultOptions();
        options.max_length = lengths[task];
        options.effort = 1;
        const Encoded encoded = encode(pictures[task], options);
        Result result{encoded.text, encoded.result.psnr, {}};
        picturetext_decode(encoded.text.data(), encoded.text.size(), result.decoded.data(),
                           nullptr);
        return result;
    };
    const size_t tasks = pictures.size();
    // The reference, made before any thread is started, so it cannot be affected by what runs at
    // the same time.
    std::vector<Result> alone;
    for (size_t task = 0; task < tasks; ++task) {
        alone.push_back(run(task));
    }

    constexpr size_t threadCount = 4;
    // Sized in full beforehand: each thread assigns to slots of its own row and no vector grows
    // while they run, so no lock is needed.
    std::vector<std::vector<Result>> together(threadCount, std::vector<Result>(tasks));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs. The
        // rest is taken by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < tasks; ++i) {
                // Shifts the starting task: thread 0 takes 0, 1, 2, thread 1 takes 1, 2, 0 and
                // thread 2 takes 2, 0, 1, so different pictures are in work at the same time.
                const size_t task = (i + t) % tasks;
                together[t][task] = run(task);
            }
        });
    }
    // The results may be read only after this, and a thread still joinable when its object is
    // destroyed would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t t = 0; t < threadCount; ++t) {
        for (size_t task = 0; task < tasks; ++task) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", task " + std::to_string(task));
            // `encode` leaves the text empty on failure, so without this a failure alone and the
            // same failure in the threads would count as agreement.
            EXPECT_FALSE(alone[task].text.empty());
            EXPECT_EQ(together[t][task].text, alone[task].text);
            EXPECT_EQ(together[t][task].psnr, alone[task].psnr);
            EXPECT_EQ(together[t][task].decoded, alone[task].decoded);
        }
    }
}

} // namespace
