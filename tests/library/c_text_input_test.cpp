// Texts and colours as people hand them over: a text read from a file or a
// paste, the literal form --cxx writes, and the spellings of a background.
#include "picture_text.h"
#include "picturetext/picturetext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const std::string program(pictureText, pictureTextLength);

std::string literalOf(const std::string& text)
{
    std::string literal(picturetext_cxx_literal(text.data(), text.size(), nullptr, 0), '\0');
    picturetext_cxx_literal(text.data(), text.size(), literal.data(), literal.size() + 1);
    return literal;
}

// Every character in octal, as a person might escape a text by hand.
std::string octalLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (const char c : text) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
        literal += escape;
    }
    return literal + "\"";
}

// Every quote, backslash, apostrophe and question mark escaped, DEL in octal.
std::string simpleEscapes(const std::string& text)
{
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '\x7f') {
            literal += "\\177";
            continue;
        }
        if (c == '"' || c == '\\' || c == '\'' || c == '?') {
            literal += '\\';
        }
        literal += c;
    }
    return literal + "\"";
}

// "text: character 0x0A at offset N ...", the line end that no text holds.
std::string lineEndAt(size_t offset)
{
    return "text: character 0x0A at offset " + std::to_string(offset) +
           " is not a digit (0x20 to 0x7F)";
}

// The text an input holds; a fault names what is wrong where in the input,
// worded as a decode of the input less its line end would word it.
TEST(CReadText, OneRuleForEveryInput)
{
    const std::string literal = literalOf(program);
    // Cut past a character outside the safe form's alphabet, so that it is
    // read as plain.
    const std::string cut = literalOf(program.substr(0, 24));
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string text; // the text read, or the plain text a fault is in
        size_t where;
        std::string message; // for a fault
    };
    const Case cases[] = {
        {"as it stands", program, PICTURETEXT_OK, program, 0, ""},
        {"a line end", program + "\n", PICTURETEXT_OK, program, 0, ""},
        {"a Windows line end", program + "\r\n", PICTURETEXT_OK, program, 0, ""},
        {"its literal", literal, PICTURETEXT_OK, program, 0, ""},
        {"its literal indented, no line end", "  \t" + literal.substr(0, literal.size() - 1),
         PICTURETEXT_OK, program, 0, ""},
        {"its literal on one line, in octal", octalLiteral(program) + "\r\n", PICTURETEXT_OK,
         program, 0, ""},
        {"its literal with the simple escapes", simpleEscapes(program), PICTURETEXT_OK, program, 0,
         ""},
        {"two line ends", program + "\n\n", PICTURETEXT_BAD_CHARACTER, program + "\n", 310,
         lineEndAt(310)},
        {"a carriage return alone", program + "\r", PICTURETEXT_BAD_CHARACTER, program + "\r", 310,
         "text: character 0x0D at offset 310 is not a digit (0x20 to 0x7F)"},
        {"a carriage return before CRLF", program + "\r\r\n", PICTURETEXT_BAD_CHARACTER,
         program + "\r", 310, "text: character 0x0D at offset 310 is not a digit (0x20 to 0x7F)"},
        {"one over, and a line end", program + "x\n", PICTURETEXT_LEFT_OVER, program + "x", 310,
         "text: 1 character left over after the last pixel, from offset 310"},
        {"empty", "", PICTURETEXT_EMPTY_TEXT, "", 0, "text is empty"},
        {"a line end alone", "\r\n", PICTURETEXT_EMPTY_TEXT, "", 0, "text is empty"},
        {"a literal of no picture", cut, PICTURETEXT_TOO_SHORT, cut.substr(0, cut.size() - 1), 26,
         "text: ends after 26 characters, before the last pixel"},
        {"an unclosed literal", "\"abc\n", PICTURETEXT_TOO_SHORT, "\"abc", 4,
         "text: ends after 4 characters, before the last pixel"},
        {"its literal, then a word", literal + "x", PICTURETEXT_BAD_CHARACTER, literal + "x",
         literal.find('\n'), lineEndAt(literal.find('\n'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text is never longer than its input: one byte more is room enough.
        std::string out(c.input.size() + 1 + 4, '#');
        size_t length = 99;
        size_t where = 99;
        const int status = picturetext_read_text(c.input.data(), c.input.size(), out.data(),
                                                 c.input.size() + 1, &length, &where);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.substr(c.input.size() + 1), "####");
        if (status == PICTURETEXT_OK) {
            EXPECT_EQ(out.substr(0, length + 1), c.text + '\0');
            continue;
        }
        // A fault is the decoder's for the text the input was read as.
        EXPECT_EQ(length, c.text.size());
        size_t decodedWhere = 0;
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        EXPECT_EQ(picturetext_decode(c.text.data(), c.text.size(), rgb, &decodedWhere), status);
        EXPECT_EQ(where, decodedWhere);
        EXPECT_EQ(where, c.where);
        char message[160];
        picturetext_message(status, where, c.input.data(), length, message, sizeof message);
        EXPECT_EQ(message, c.message);
    }
}

TEST(CReadText, RoomAndArguments)
{
    const std::string input = program + "\n";
    std::string out(input.size() + 1, '#');
    size_t length = 0;
    size_t where = 0;
    EXPECT_EQ(picturetext_read_text(input.data(), input.size(), out.data(), program.size(), &length,
                                    &where),
              PICTURETEXT_NO_ROOM);
    EXPECT_EQ(where, program.size() + 1);
    EXPECT_EQ(out, std::string(input.size() + 1, '#'));
    EXPECT_EQ(picturetext_read_text(input.data(), input.size(), nullptr, 0, nullptr, &where),
              PICTURETEXT_NO_ROOM);
    EXPECT_EQ(where, program.size() + 1);
    // Just room, and no length or place asked for.
    EXPECT_EQ(picturetext_read_text(input.data(), input.size(), out.data(), program.size() + 1,
                                    nullptr, nullptr),
              PICTURETEXT_OK);
    EXPECT_STREQ(out.c_str(), program.c_str());

    EXPECT_EQ(picturetext_read_text(nullptr, 3, out.data(), out.size(), &length, &where),
              PICTURETEXT_BAD_ARGUMENT);
    EXPECT_EQ(where, 1u);
    EXPECT_EQ(picturetext_read_text(input.data(), input.size(), nullptr, 8, &length, &where),
              PICTURETEXT_BAD_ARGUMENT);
    EXPECT_EQ(where, 3u);
    EXPECT_EQ(picturetext_read_text(nullptr, 0, out.data(), out.size(), &length, &where),
              PICTURETEXT_EMPTY_TEXT);
}

// The literal --cxx writes: 62 characters a line, quote and backslash
// escaped, DEL in octal so that no digit after it is swallowed, and no two
// question marks in a row, which older C and C++ read as a trigraph.
TEST(CLiteral, EscapesAndLines)
{
    const std::string line(62, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"escapes",
         "a\"b\\c\x7f"
         "1",
         "\"a\\\"b\\\\c\\1771\"\n"},
        {"no trigraph", "a\?\?/b\?\?\?=", "\"a?\\?/b?\\?\\?=\"\n"},
        {"a full line", line, "\"" + line + "\"\n"},
        {"one past a line", line + "y", "\"" + line + "\"\n\"y\"\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(literalOf(c.text), c.literal);
    }
}

// Like snprintf: the whole length whatever the room, as much as fits and a
// NUL.
TEST(CLiteral, CutsToItsRoom)
{
    char out[6] = "#####";
    EXPECT_EQ(picturetext_cxx_literal("abcdef", 6, out, 5), 9u);
    EXPECT_STREQ(out, "\"abc");
    EXPECT_EQ(picturetext_cxx_literal("abcdef", 6, nullptr, 0), 9u);
}

TEST(CParseColour, EverySpelling)
{
    struct Case {
        std::string spelling;
        long colour;
    };
    const Case cases[] = {
        {"auto", PICTURETEXT_BACKGROUND_AUTO},
        {"black", 0x000000},
        {"white", 0xFFFFFF},
        {"1a2b3c", 0x1A2B3C},
        {"#1A2b3C", 0x1A2B3C},
        {"fff", 0xFFFFFF},
        {"#a0B", 0xAA00BB},
        {"000", 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelling);
        long colour = -2;
        EXPECT_EQ(picturetext_parse_colour(c.spelling.data(), c.spelling.size(), &colour),
                  PICTURETEXT_OK);
        EXPECT_EQ(colour, c.colour);
    }
    // The length given is the spelling, whatever follows it.
    long colour = -2;
    EXPECT_EQ(picturetext_parse_colour("abcdef", 3, &colour), PICTURETEXT_OK);
    EXPECT_EQ(colour, 0xAABBCC);
}

TEST(CParseColour, WrongSpellings)
{
    const std::string wrong[] = {
        "",
        "#",
        "Black",
        "WHITE",
        "none",
        "ff",
        "ffff",
        "fffff",
        "#ffff",
        "##fff",
        "fffffff",
        "12345g",
        "#12345G",
        "0x123456",
        " fff",
        "fff ",
        "#-12",
        "+12345",
        std::string("f\0f", 3),
        "aut",
        "auto\n",
        "red",
        "1a2b3c4d",
    };
    for (const std::string& spelling : wrong) {
        SCOPED_TRACE(spelling);
        long colour = 0x123456;
        EXPECT_EQ(picturetext_parse_colour(spelling.data(), spelling.size(), &colour),
                  PICTURETEXT_BAD_ARGUMENT);
        EXPECT_EQ(colour, 0x123456);
    }
    EXPECT_EQ(picturetext_parse_colour(nullptr, 3, nullptr), PICTURETEXT_BAD_ARGUMENT);
    EXPECT_EQ(picturetext_parse_colour("fff", 3, nullptr), PICTURETEXT_BAD_ARGUMENT);
}

} // namespace
