// Runs the built picturetext (and picture) and checks what they write and
// how they end.
#include "picture_io.h"
#include "picture_text.h"
#include "run_in_folder.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vips/vips.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

namespace fs = std::filesystem;

// Searches subfolders too, because some tests write to targets such as `d/t`, `e/new` and `ro/f`,
// and a leftover beside those counts as much as one at the top. The prefix is the same one the
// signal test waits for with `ls .picturetext-*`.
bool anyTemporaryFile(const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".picturetext-")) {
            return true;
        }
    }
    return false;
}

// Looks at the eight signature bytes alone, so a damaged PNG still passes; tests that need a
// readable picture load it as well.
bool isPng(const fs::path& path)
{
    return slurp(path).starts_with("\x89PNG\r\n\x1a\n");
}

// `fs::status` follows symlinks, so asking about a link gives the mode of its target. The mask
// drops everything that is not a mode bit, which lets callers compare the result with `==` against
// an exact set of bits.
fs::perms permissions(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::mask;
}

class Picturetext : public RunInFolder {
protected:
    Picturetext() : RunInFolder("test") {}
};

// The expected picture for much of this suite: decodes the `pictureText` compiled into the test
// and prints it as a listing. It uses EXPECT because gtest's ASSERT macros return without a value,
// which a function returning a string cannot do.
std::string embeddedListing()
{
    PictureStore picture{};
    EXPECT_EQ(readText(pictureText, picture), "");
    return listing(picture);
}

// Follows the whole round trip: the picture program prints a listing, encode turns it into a text,
// decode turns that back into a listing.
TEST_F(Picturetext, PipelineReproducesTheProgramsListing)
{
    // `this->` is needed here and in the later tests: the local `run` is already in scope inside
    // its own initializer and hides the member function. The status of a shell pipeline is
    // normally that of its last command, decode, so a fault in an earlier stage has to show in the
    // output or on standard error.
    const Outcome run = this->run(std::string("'") + PICTURE + "' | '" + PICTURETEXT +
                                  "' encode | '" + PICTURETEXT + "' decode");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, embeddedListing());
}

// Ties the encoder to the source: encoding the embedded picture must give the very text the
// program holds, both bare and as the C++ literal.
TEST_F(Picturetext, EncodeWritesTheEmbeddedTextAndItsLiteral)
{
    const Outcome text = tool("encode", embeddedListing());
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, std::string(pictureText) + "\n");

    // The literal, indented as the source has it, stands in the source.
    const Outcome literal = tool("encode --cxx -", embeddedListing());
    EXPECT_EQ(literal.status, 0);
    // Rebuilds the literal as it would stand in the source, with a line break and four spaces
    // before each line. The leading break makes the match start at the beginning of a source line;
    // no break is added at the end, so whatever follows the literal there does not matter.
    std::string indented;
    std::istringstream lines(literal.out);
    for (std::string line; std::getline(lines, line);) {
        indented += "\n    " + line;
    }
    // PICTURE_TEXT_SOURCE is the path of the source that holds the literal. On failure the tool's
    // literal is printed, ready to compare.
    EXPECT_NE(slurp(PICTURE_TEXT_SOURCE).find(indented), std::string::npos) << literal.out;
}

// Covers both destinations of the PNG, and both an explicit scale and the default one.
TEST_F(Picturetext, PngToStandardOutputAndToAFile)
{
    const Outcome png = tool("png --scale 1", embeddedListing());
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.out.substr(0, 4), "\x89PNG");
    // Encoding the PNG again must give the embedded text, which shows that scale 1 loses nothing
    // on the way out or back in.
    spill(folder / "picture.png", png.out);
    EXPECT_EQ(tool("encode picture.png").out, std::string(pictureText) + "\n");

    const Outcome file = tool("png -o big.png", embeddedListing());
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.out, "");
    // The tool runs as a process of its own, so libvips must also be started in the test process
    // before the test opens an image itself.
    ASSERT_EQ(startImages("picturetext_test"), "");
    VipsImage* image = vips_image_new_from_file((folder / "big.png").c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    // No `--scale` was given, so the default applies: 32 pixels a side times 8 is 256.
    EXPECT_EQ(image->Xsize, 256);
    // The loader hands over a reference, which the test must drop.
    g_object_unref(image);
}

// script(1) runs the tool with a terminal as standard output. Both spellings of standard output,
// no `-o` at all and `-o -`, must be refused.
TEST_F(Picturetext, PngRefusesATerminal)
{
    if (std::system("command -v script >/dev/null") != 0) {
        GTEST_SKIP() << "no script(1) to provide a terminal";
    }
    // The input is a named file because script also ties standard input to the terminal, which
    // would be refused for a reason of its own.
    spill(folder / "listing", embeddedListing());
    for (const char* arguments : {"png listing", "png -o - listing"}) {
        SCOPED_TRACE(arguments);
        // The escaped `\$?` passes the outer shell untouched and is expanded by the shell
        // script(1) starts, so it is the tool's own status. It is printed because script reports
        // only the status of the last command, the echo.
        const Outcome run = this->run(std::string("script -qec \"'") + PICTURETEXT + "' " +
                                      arguments + "; echo status \\$?\" /dev/null");
        // A terminal carries standard output and standard error as one stream, so the message is
        // looked for in `run.out`, and with `find`, since other output surrounds it.
        EXPECT_NE(run.out.find("not writing a PNG to a terminal"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("status 1"), std::string::npos) << run.out;
    }
}

// A listing of one line is a bad picture, so the run fails. The file already at the target must
// keep its content, and no temporary file may stay behind.
TEST_F(Picturetext, OutputFileIsNeverLeftPartial)
{
    spill(folder / "old.png", "old");
    const Outcome bad = tool("png -o old.png", "0 0 0\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(slurp(folder / "old.png"), "old");
    EXPECT_FALSE(anyTemporaryFile(folder));
}

// Inputs that are wrong in themselves, as opposed to wrong command lines, which Misuse covers.
// These end with status 1, nothing on standard output and one line on standard error.
TEST_F(Picturetext, BadInputs)
{
    const std::string listing = embeddedListing();
    ASSERT_EQ(startImages("picturetext_test"), "");
    // The PNG made from this noise is the sound original from which the truncated and corrupt ones
    // are cut.
    const PictureStore picture = noise(5, 20);
    std::string png;
    ASSERT_EQ(writePng(std::span(&picture, 1), 1, png), "");
    std::string corruptPng = png;
    // XOR with a nonzero value is certain to change the byte. The length stays the same, so this
    // case tests damaged content rather than missing content.
    corruptPng[corruptPng.size() / 2] ^= 0x55;
    // A complete P6 picture: 32 x 32 pixels of 3 bytes make 3072. The header takes 13 bytes, so
    // the case that keeps the first 1000 bytes has 987 bytes of pixels left.
    const std::string p6 = "P6\n32 32\n255\n" + std::string(3072, 'x');
    const std::string embedded(pictureText);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = listing;
        return text.replace(text.find(from), from.size(), to);
    };
    spill(folder / "text", embedded);
    // The embedded text has 310 characters; without its last one it ends before the last pixel is
    // decoded.
    spill(folder / "short", embedded.substr(0, 309));
    spill(folder / "short.png", png.substr(0, png.size() / 2));
    // The link exists and its target does not, so making a folder of that name must fail with a
    // message that names the target.
    fs::create_symlink("nowhere", folder / "dangling");

    // `input` goes to standard input and `message` may stand anywhere in the fault line. A message
    // ending in a line break also pins the end of the line, so nothing may follow it.
    struct Case {
        const char* name;
        std::string arguments;
        std::string input;
        std::string message;
    };
    // Some of the numbers can be worked out. A listing has 32 x 32 = 1024 lines, and cutting 6
    // characters removes exactly the last, a line like "0 0 0" with its newline. Pixels, rows and
    // columns count from 0: pixel 94 is 2 x 32 + 30, hence row 2, column 30. Offset 310 is the
    // first character after a text of 310.
    const Case cases[] = {
        {"empty input", "encode", "", "input is empty"},
        {"empty text", "decode", "", "text is empty"},
        {"missing file", "encode no-such-file", "", "cannot open 'no-such-file'"},
        {"not a picture", "encode", "GIF89a", "cannot read picture: "},
        {"truncated PNG", "encode", png.substr(0, png.size() / 2), "cannot read picture: "},
        {"corrupt PNG", "png -o out.png", corruptPng, "cannot read picture: "},
        {"truncated P6", "encode", p6.substr(0, 1000), "cannot read picture: "},
        {"P6 header only", "png -o out.png", "P6\n32 32\n255\n", "cannot read picture: "},
        {"a line short", "encode", listing.substr(0, listing.size() - 6),
         "listing has 1023 lines, expected 1024"},
        {"a line over", "encode", listing + "0 0 0\n", "listing has 1025 lines, expected 1024"},
        {"no final newline", "encode", listing.substr(0, listing.size() - 1),
         "listing line 1024: no newline at the end"},
        {"value above 255", "encode", replaced("106 249 140", "106 256 140"),
         "listing line 4: value 256 is above 255"},
        {"negative value", "encode", replaced("106 249 140", "-1 249 140"),
         "listing line 4: negative value '-1'"},
        {"a word", "encode", replaced("106 249 140", "106 green 140"),
         "listing line 4: 'green' is not a number"},
        {"two values", "encode", replaced("106 249 140", "106 249"),
         "listing line 4: expected three values"},
        {"leading zero", "encode", replaced("106 249 140", "106 049 140"),
         "listing line 4: '049' has a leading zero"},
        {"too many colours", "encode --exact", ::listing(manyColours(94)),
         "too many colours: pixel 94 (row 2, column 30) brings a colour beyond the 93"},
        {"text with a control character", "decode", embedded.substr(0, 5) + "\x01",
         "character 0x01 at offset 5 is not a digit"},
        {"text a character short", "decode", embedded.substr(0, 309),
         "text: ends after 309 characters, before the last pixel"},
        {"a named file is named", "decode short", "", "'short': text: ends after 309 characters"},
        {"a named picture is named", "encode short.png", "", "'short.png': cannot read picture: "},
        {"a named PNG input is named", "png -o out.png short.png", "",
         "'short.png': cannot read picture: "},
        {"text a character over", "decode", embedded + "x\n",
         "text: 1 character left over after the last pixel, from offset 310"},
        {"text two characters over", "decode", embedded + "xy",
         "text: 2 characters left over after the last pixel, from offset 310"},
        {"text with two newlines", "decode", embedded + "\n\n", "character 0x0A at offset 310"},
        {"text needing a 97th slot", "decode", std::string(20'000, ' '),
         "pixel 93 needs a colour slot beyond the 96"},
        {"a quality out of reach", "encode --min-psnr 200", ::listing(noise(3, 1000)),
         "--min-psnr 200 not found; the closest found is "},
        {"a PNG handed to decode", "decode", png,
         "text: character 0x89 at offset 0 is not a digit (0x20 to 0x7F); it looks like a PNG "
         "picture, which 'picturetext encode' reads\n"},
        // Its < keeps it from looking like the safe form, which would be checked.
        {"a text that starts as a BMP does", "decode", "BM<y\n",
         "text: ends after 4 characters, before the last pixel\n"},
        {"a folder for texts onto a dangling symlink", "encode --out-dir dangling text", "",
         "cannot make the folder 'dangling': it is a symlink to 'nowhere', which does not "
         "exist\n"},
        {"neither a text nor an image", "encode", embedded.substr(0, 309),
         "cannot read picture: VipsForeignLoad: source is not in a known "
         "format; nor is it a text: ends after 309 characters, before the last pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = tool(c.arguments, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // `rfind` with position 0 can match only at the start, so this is a test for a prefix;
        // `find` would search the whole line.
        EXPECT_EQ(run.err.rfind("picturetext: ", 0), 0u) << run.err;
        // Exactly one newline means the fault is told in a single line, with no second message and
        // no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Several cases name `out.png` as their output. Nothing in the loop removes it, so the
        // first case to create it would make the later ones fail too.
        EXPECT_FALSE(fs::exists(folder / "out.png"));
    }
}

// A listing, a text and an image of one picture are all that picture.
TEST_F(Picturetext, EveryInputFormGivesThePicture)
{
    ASSERT_EQ(startImages("picturetext_test"), "");
    const PictureStore picture = noise(6, 40);
    // `exactText` gives an empty string when it has no exact text for a picture, so the assertion
    // makes sure that the noise chosen here can be coded without loss.
    const std::string text = exactText(picture);
    ASSERT_FALSE(text.empty());
    std::string png;
    ASSERT_EQ(writePng(std::span(&picture, 1), 1, png), "");
    // The tool is not told which form it gets and has to recognise each from its bytes. A text may
    // end with no line end, with "\n" or with "\r\n".
    const std::pair<const char*, std::string> forms[] = {
        {"listing", listing(picture)},
        {"text", text},
        {"text and newline", text + "\n"},
        {"text and a Windows line end", text + "\r\n"},
        {"PNG", png},
    };
    for (const auto& [form, bytes] : forms) {
        SCOPED_TRACE(form);
        const Outcome run = tool("png --scale 1", bytes);
        EXPECT_EQ(run.status, 0) << run.err;
        // Compared byte for byte with what `writePng` gave in this process at the same scale, so
        // the tool's PNG output must match the library's exactly, and not just show the same
        // pixels.
        EXPECT_EQ(run.out, png);
    }
}

// The options' two spellings, `--` and `-o -` give what their plain forms give.
TEST_F(Picturetext, OptionFormsAgree)
{
    const std::string listing = embeddedListing();
    // A file whose name looks like an option. Only after `--` is `-x` taken as a file, and as it
    // holds the same listing as standard input, `encode -- -x` must match `encode -`.
    spill(folder / "-x", listing);
    // The left side is the spelling under test, the right side the plain one. The `#` in
    // `--background=#FFFFFF` needs no quotes, since a shell starts a comment only where `#` begins
    // a word.
    const std::pair<const char*, const char*> cases[] = {
        {"png --scale=2", "png --scale 2"},
        {"png -o - --scale 1", "png --scale 1"},
        {"encode --max-length=200 --effort=2", "encode --max-length 200 --effort 2"},
        {"encode --min-psnr=30", "encode --min-psnr 30"},
        {"encode --fit=cover --background=#FFFFFF --preview=p.png",
         "encode --fit cover --background white --preview p.png"},
        {"encode --background=000000", "encode"},
        {"encode -- -x", "encode -"},
    };
    for (const auto& [joined, apart] : cases) {
        SCOPED_TRACE(joined);
        const Outcome first = tool(joined, listing);
        const Outcome second = tool(apart, listing);
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.err, "");
        // Without this, two runs that both printed nothing would count as agreeing.
        EXPECT_FALSE(first.out.empty());
        EXPECT_EQ(first.out, second.out);
    }
}

// Wrong command lines. They end with status 2, which sets them apart from the status 1 of a bad
// input, and print nothing on standard output.
TEST_F(Picturetext, Misuse)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    // The messages are compared as prefixes, so a shortened one still matches. Those ending in a
    // line break show that no "did you mean" follows: `--bogus` resembles no option, and `decode
    // --exact` is not given a suggestion either. Values with a space or a leading `#` are quoted
    // so that the shell passes them on whole. Limits are tried just outside both ends, such as 0
    // and 65 for a scale of 1 to 64.
    const Case cases[] = {
        {"", "no command given"},
        {"paint", "unknown command 'paint'"},
        {"encode --scale 2", "unknown option '--scale' for encode"},
        {"decode --cxx", "unknown option '--cxx' for decode"},
        {"decode --fit=cover", "unknown option '--fit' for decode"},
        {"encode --bogus", "unknown option '--bogus' for encode\n"},
        {"encode --max-lenght 200",
         "unknown option '--max-lenght' for encode; did you mean --max-length?"},
        {"png --sacle=2", "unknown option '--sacle' for png; did you mean --scale?"},
        {"encode --jsno a b", "unknown option '--jsno' for encode; did you mean --json?"},
        {"decode --exact", "unknown option '--exact' for decode\n"},
        {"png --scale 0", "--scale takes a whole number from 1 to 64, not '0'"},
        {"png --scale 65", "--scale takes a whole number from 1 to 64"},
        {"png --scale=x", "--scale takes a whole number from 1 to 64, not 'x'"},
        {"png --scale=", "--scale takes a whole number from 1 to 64, not ''"},
        {"png --scale", "option --scale needs a value"},
        {"png -o", "option -o needs a value"},
        {"encode --preview", "option --preview needs a value"},
        {"encode --cxx=yes", "option --cxx takes no value"},
        {"encode --max-length -5", "--max-length takes a whole number"},
        {"encode --max-length 5", "--max-length takes a whole number from 6 to 201076, not '5'"},
        {"encode --max-length 201077", "--max-length takes a whole number from 6 to 201076"},
        {"encode --max-length 1e3", "--max-length takes a whole number from 6 to 201076, not"},
        {"encode --max-length ' 300'", "--max-length takes a whole number from 6 to 201076"},
        {"encode --max-length +300", "--max-length takes a whole number from 6 to 201076"},
        {"encode --min-psnr 0x10", "--min-psnr takes a decimal number of decibels above 0"},
        {"encode --min-psnr 3e1", "--min-psnr takes a decimal number of decibels above 0"},
        {"encode --min-psnr .", "--min-psnr takes a decimal number of decibels above 0"},
        {"png --time-limit 0x1", "--time-limit takes a decimal number of seconds above 0"},
        {"encode --max-length 99999999999999999999999", "--max-length takes a whole number"},
        {"encode --min-psnr loud",
         "--min-psnr takes a decimal number of decibels above 0, not 'loud'"},
        {"encode --min-psnr inf", "--min-psnr takes a decimal number of decibels above 0"},
        {"encode --effort 0", "--effort takes a whole number from 1 to 9, not '0'"},
        {"encode --effort 10", "--effort takes a whole number from 1 to 9"},
        {"encode --fit fill", "--fit takes contain, cover or stretch, not 'fill'"},
        {"png --background red",
         "--background takes auto, black, white, rrggbb, #rrggbb, rgb or #rgb, not 'red'"},
        {"encode --background '#12345'", "--background takes auto"},
        {"encode --background 12345g", "--background takes auto"},
        {"encode --background ffff", "--background takes auto"},
        {"encode --exact --max-length 300", "--exact and --max-length cannot be used together"},
        {"encode --min-psnr 30 --exact", "--min-psnr and --exact cannot be used together"},
        {"encode --max-length 300 --min-psnr=30", "--max-length and --min-psnr cannot be"},
        {"decode a b", "more than one input file"},
        {"png a b", "more than one input file"},
        {"encode a b", "several pictures need --out-dir DIR or --json"},
        {"encode --out-dir d", "--out-dir takes files or folders, not standard input"},
        {"encode --json --preview p.png a b", "--preview and -o take one picture"},
        {"encode --preview -", "--preview - and the text cannot share standard output"},
        {"encode --preview=- -o -", "--preview - and the text cannot share standard output"},
        {"encode --preview p.png -o p.png", "--preview and -o name the same file, 'p.png'"},
        {"--version encode", "--version takes nothing more"},
        {"encode --version", "unknown option '--version' for encode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = tool(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Stricter than in BadInputs: the message must come straight after the program's name.
        EXPECT_EQ(run.err.rfind(std::string("picturetext: ") + c.message, 0), 0u) << run.err;
        // One line of fault, and a pointer to the help rather than all of it.
        EXPECT_EQ(run.err.substr(run.err.find('\n')), "\ntry 'picturetext --help'\n") << run.err;
    }
}

// Help is a success, so it goes to standard output with status 0. It is given alone, after a
// command, and after a command with other options.
TEST_F(Picturetext, HelpAndVersion)
{
    for (const char* arguments : {"--help", "-h", "encode --help", "png --scale 3 --help"}) {
        SCOPED_TRACE(arguments);
        const Outcome help = tool(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: picturetext", 0), 0u);
        // An option of encode is looked for even when help was asked for with `png`, so the one
        // full help has to appear in all these forms.
        EXPECT_NE(help.out.find("--max-length N"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    const Outcome version = tool("--version");
    EXPECT_EQ(version.status, 0);
    // `regex_match` must cover the whole output, so nothing but the name, three numbers with dots
    // and a newline is accepted.
    EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(picturetext \d+\.\d+\.\d+\n)")))
        << version.out;
}

// Without a mode, a picture that can be coded exactly is; any other gets the
// best text of the program's own length.
TEST_F(Picturetext, DefaultModeAndStatistics)
{
    const Outcome exact = tool("encode --stats", embeddedListing());
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.out, std::string(pictureText) + "\n");
    PictureStore embedded{};
    ASSERT_EQ(readText(pictureText, embedded), "");
    // The set keeps one of each colour, so its size is the number of distinct colours that the
    // statistics must report.
    std::set<Colour> colours(embedded.pixels.begin(), embedded.pixels.end());
    EXPECT_EQ(exact.err,
              "length 310, PSNR exact, " + std::to_string(colours.size()) + " colours\n");

    // This noise has too many colours for an exact text, which forces the default mode to fall
    // back to a lossy one.
    const std::string tooMany = listing(noise(3, 1000));
    const Outcome lossy = tool("encode --stats", tooMany);
    EXPECT_EQ(lossy.status, 0) << lossy.err;
    ASSERT_FALSE(lossy.out.empty());
    // Takes off the newline that encode adds, which is not part of the text and not counted in its
    // length.
    const std::string text = lossy.out.substr(0, lossy.out.size() - 1);
    EXPECT_LE(text.size(), 310u);
    // The fallback must be the same search as an explicit limit of 310. Comparing the outputs also
    // needs the encoder to give the same text for the same input each time.
    EXPECT_EQ(tool("encode --max-length 310", tooMany).out, lossy.out);
    // Three groups are captured, the length, the PSNR with two decimals and the number of colours,
    // and each is checked below against a value worked out from the text itself.
    const std::regex stats(R"(length (\d+), PSNR (\d+\.\d\d) dB, (\d+) colours\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lossy.err, match, stats)) << lossy.err;
    EXPECT_EQ(match[1].str(), std::to_string(text.size()));

    // What the text decodes to has the stated PSNR and colours.
    PictureStore input{};
    PictureStore decoded{};
    ASSERT_EQ(readListing(tooMany, input), "");
    ASSERT_EQ(readText(text, decoded), "");
    // Sums the squared difference over all three channels of all pixels, the error that PSNR is
    // defined on.
    int64_t squaredError = 0;
    for (int32_t i = 0; i < PictureModel::pixelCount; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            const int64_t difference = PictureModel::channel(input.pixels[i], c) -
                                       PictureModel::channel(decoded.pixels[i], c);
            squaredError += difference * difference;
        }
    }
    char psnr[32];
    // PSNR is 10 log10(255² x samples / squared error), with 3 x 1024 = 3072 samples. If each
    // sample were off by 1, the error would be 3072 and the result 10 log10(65025), about 48.13
    // dB. It is formatted to two decimals because the comparison with the tool's figure is one of
    // text.
    std::snprintf(
        psnr, sizeof psnr, "%.2f",
        10 * std::log10(255.0 * 255.0 * 3 * PictureModel::pixelCount / double(squaredError)));
    EXPECT_EQ(match[2].str(), psnr);
    // Counted in the decoded picture and not in the input: the statistics describe what the text
    // gives.
    colours = std::set<Colour>(decoded.pixels.begin(), decoded.pixels.end());
    EXPECT_EQ(match[3].str(), std::to_string(colours.size()));
}

// The preview: the input and the result apart on grey, each captioned
// underneath, so that a black-padded input does not run into its result.
TEST_F(Picturetext, PreviewShowsInputAndResult)
{
    const Outcome run =
        tool("encode --max-length 100 --preview preview.png", listing(PictureStore{}));
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(isPng(folder / "preview.png"));
    ASSERT_EQ(startImages("picturetext_test"), "");
    VipsImage* image = vips_image_new_from_file((folder / "preview.png").c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    const int gap = 16;
    // One half of the preview: 32 pixels drawn at 8 times their size, 256 a side.
    const int side = 32 * 8;
    // Two halves with a gap before, between and after them: 2 x 256 + 3 x 16 = 560. The height is
    // only bounded from below, since the captions add to 256 + 32 = 288 by an amount that depends
    // on the font.
    EXPECT_EQ(image->Xsize, 2 * side + 3 * gap);
    EXPECT_GT(image->Ysize, side + 2 * gap);
    // Reads the first band alone, which is enough as black, white and grey have equal channels.
    // `vips_getpoint` allocates the array of values and the caller must free it, hence the copy
    // before `g_free`.
    auto pixel = [&](int x, int y) {
        double* values = nullptr;
        int count = 0;
        EXPECT_EQ(vips_getpoint(image, &values, &count, x, y, nullptr), 0);
        const int first = int(values[0]);
        g_free(values);
        return first;
    };
    EXPECT_EQ(pixel(gap / 2, gap + side / 2), 128);                 // grey before the input
    EXPECT_EQ(pixel(gap + side / 2, gap + side / 2), 0);            // the input, all black
    EXPECT_EQ(pixel(gap + side + gap / 2, gap + side / 2), 128);    // grey between the halves
    EXPECT_EQ(pixel(2 * gap + side + side / 2, gap + side / 2), 0); // the result
    // Each caption is drawn in white under its half.
    for (const int left : {gap, 2 * gap + side}) {
        int brightest = 0;
        // Starts 8 rows below the lower edge of the half, at 16 + 256 + 8 = 280, so that nothing
        // of the picture itself is taken for a caption. Looking at every second column halves the
        // number of calls.
        for (int y = gap + side + gap / 2; y < image->Ysize; ++y) {
            for (int x = left; x < left + side; x += 2) {
                brightest = std::max(brightest, pixel(x, y));
            }
        }
        // The ground is 128, so only something drawn brighter can pass. The limit stays below 255
        // because the smoothed edges of thin letters may not reach full white.
        EXPECT_GT(brightest, 200) << "no caption under the half at " << left;
    }
    g_object_unref(image);
    // Readable: as a picture, it is the two side by side, shrunk.
    EXPECT_EQ(tool("png --fit stretch -o back.png preview.png").status, 0);
}

// Input is refused, before it is all read, beyond what any picture file or
// any text could need; a sparse file makes the huge input cheap.
TEST_F(Picturetext, InputLimits)
{
    const std::string textLimit = std::to_string(longestTextInput);
    // 256 x 2^20 = 268435456 bytes, the limit for pictures, written out as the message has it.
    const std::string pictureLimit = std::to_string(256 << 20);
    // `truncate` sets the size without writing data, so 5 GiB take up next to no room on a file
    // system that supports sparse files.
    ASSERT_EQ(std::system(("truncate -s 5G '" + (folder / "huge").string() + "'").c_str()), 0);
    // The first four bytes are those of a JPEG and the rest is stretched with zeros. It is over
    // the limit for texts all the same, but the message can add what the input looks like.
    spill(folder / "huge.jpg", "\xFF\xD8\xFF\xE0");
    ASSERT_EQ(std::system(("truncate -s 5G '" + (folder / "huge.jpg").string() + "'").c_str()), 0);
    struct Case {
        std::string command;
        std::string message;
    };
    const std::string self = std::string("'") + PICTURETEXT + "' ";
    const std::string overText = "is larger than the " + textLimit + "-byte limit";
    const std::string overPicture = "is larger than the " + pictureLimit + "-byte limit";
    // The cases differ in how the size can be known. A file has a size to ask for, while a pipe
    // has none, so there the limit must be noticed while reading. One byte above `maxTextLength`
    // is still read and judged as a text, and gets the fault of its first character; one byte
    // above `longestTextInput` is refused for its size.
    const Case cases[] = {
        {self + "decode huge", "'huge' " + overText},
        {self + "decode <huge", "standard input " + overText},
        {self + "decode <huge.jpg", "standard input " + overText +
                                        "; it looks like a JPEG picture, which 'picturetext "
                                        "encode' reads"},
        {"cat huge | " + self + "decode", "standard input " + overText},
        {"head -c " + std::to_string(PictureModel::maxTextLength + 1) + " /dev/zero | " + self +
             "decode",
         "text: character 0x00 at offset 0 is not a digit (0x20 to 0x7F)"},
        {"head -c " + std::to_string(longestTextInput + 1) + " /dev/zero | " + self + "decode",
         "standard input " + overText},
        {self + "encode huge", "'huge' " + overPicture},
        {self + "png -o out.png <huge", "standard input " + overPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome run = this->run(c.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is compared here, so a warning or a second line would fail
        // the test too.
        EXPECT_EQ(run.err, "picturetext: " + c.message + "\n");
    }
}

// A terminal on standard input would only wait for typing.
TEST_F(Picturetext, RefusesATerminalOnStandardInput)
{
    if (std::system("command -v script >/dev/null") != 0) {
        GTEST_SKIP() << "no script(1) to provide a terminal";
    }
    // png is given an output file so that its refusal to write to a terminal cannot be what stops
    // it; the fault left is the terminal on standard input.
    for (const char* command : {"encode", "decode", "png -o out.png"}) {
        SCOPED_TRACE(command);
        const Outcome run = this->run(std::string("script -qec \"'") + PICTURETEXT + "' " +
                                      command + "; echo status \\$?\" /dev/null");
        EXPECT_NE(run.out.find("picturetext: standard input is a terminal; give a FILE or "
                               "redirect the input"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("status 1"), std::string::npos) << run.out;
    }
}

// Where -o and --preview write: a regular file is replaced whole and keeps
// its mode; the rest is written as it stands.
TEST_F(Picturetext, OutputFiles)
{
    using fs::perms;
    // The tests work for root and for other users, but root passes permission checks and may make
    // devices, so several cases are built differently for each.
    const bool root = geteuid() == 0;
    // Only the permission check of an unwritable folder needs someone other
    // than root.
    const std::string asSomeoneElse =
        root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Root could replace the system's /dev/null and /dev/full if picturetext
    // went wrong; the same devices made here put only the test at stake.
    const std::string makeNull = root ? "mknod -m 666 null c 1 3 &&" : "ln -s /dev/null null &&";
    const std::string makeFull = root ? "mknod -m 666 full c 1 7 &&" : "ln -s /dev/full full &&";
    // Mode 755 lets the other user that the root case switches to enter the folder and read
    // `listing`. Without it, that case would fail on the input before reaching the output.
    fs::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                perms::others_read | perms::others_exec);
    // One run is `before`, the tool with its writing option and `target`, the input, then `after`,
    // all in one shell line. `fault` is compared as a prefix after the program's name, and `check`
    // gets the folder when the run is over.
    struct Case {
        const char* name;
        std::string before; // shell words run first, ending in && or ;
        std::string target;
        std::string after; // shell words run last
        std::string fault; // "" for success
        std::function<void(const fs::path&)> check;
    };
    const Case cases[] = {
        {"a regular file keeps its mode", "printf old >f && chmod 604 f &&", "f", "", "",
         [](const fs::path& f) {
             EXPECT_TRUE(isPng(f / "f"));
             // 604 is a mode that no usual umask would give a new file, so finding it afterwards
             // shows that it was carried over from the old one.
             EXPECT_EQ(permissions(f / "f"),
                       perms::owner_read | perms::owner_write | perms::others_read);
         }},
        {"root keeps the owner", root ? "printf old >f && chown 65534:65534 f &&" : "", "f", "", "",
         [root](const fs::path& f) {
             // Under root the old file belongs to user 65534 and the new one must as well. For
             // anyone else `before` is empty, so the file is new and belongs to whoever runs the
             // test.
             struct stat status {};
             ASSERT_EQ(stat((f / "f").c_str(), &status), 0);
             EXPECT_EQ(status.st_uid, root ? 65534u : geteuid());
         }},
        {"a new file takes the umask", "umask 027 &&", "new", "", "",
         [](const fs::path& f) {
             EXPECT_TRUE(isPng(f / "new"));
             // A new file starts from 666, and the umask 027 takes away group write and everything
             // for others, which leaves 640.
             EXPECT_EQ(permissions(f / "new"),
                       perms::owner_read | perms::owner_write | perms::group_read);
         }},
        {"a symlink is followed",
         "mkdir d && printf old >d/t && chmod 600 d/t && ln -s d/t link &&", "link", "", "",
         [](const fs::path& f) {
             // The link itself must survive and its target be replaced. Renaming a new file over
             // the name `link` would leave a plain file there and `d/t` unchanged.
             EXPECT_TRUE(fs::is_symlink(f / "link"));
             EXPECT_TRUE(isPng(f / "d/t"));
             EXPECT_EQ(permissions(f / "d/t"), perms::owner_read | perms::owner_write);
         }},
        {"a dangling symlink makes its target", "mkdir d e && ln -s ../e/new d/link &&", "d/link",
         "", "",
         [](const fs::path& f) {
             // A relative link is resolved from the folder it stands in: `../e/new` seen from `d`
             // is `e/new`. Resolving it from the working folder would miss.
             EXPECT_TRUE(fs::is_symlink(f / "d/link"));
             EXPECT_TRUE(isPng(f / "e/new"));
         }},
        {"a symlink loop", "ln -s loop loop &&", "loop", "", "cannot write 'loop': Too many levels",
         [](const fs::path& f) { EXPECT_TRUE(fs::is_symlink(f / "loop")); }},
        {"a FIFO is written in place", "mkfifo fifo && { timeout 10 cat fifo >got & } &&", "fifo",
         "; status=$?; wait; exit $status", "",
         [](const fs::path& f) {
             // The background `cat` is the reader that a FIFO needs before a writer can open it,
             // and `timeout` ends it if no writer comes. The tool's status is saved first because
             // `wait` would overwrite it, and the wait makes sure that `got` is complete before it
             // is checked.
             EXPECT_TRUE(fs::is_fifo(f / "fifo"));
             EXPECT_TRUE(isPng(f / "got"));
         }},
        {"a device (null) is written in place", makeNull, "null", "", "",
         [](const fs::path& f) { EXPECT_TRUE(fs::is_character_file(f / "null")); }},
        {"a device (full) is written in place", makeFull, "full", "",
         "cannot write '" + std::string(root ? "full" : "/dev/full") + "': No space left on device",
         [](const fs::path& f) { EXPECT_TRUE(fs::is_character_file(f / "full")); }},
        {"a hard link is replaced, not written through", "printf old >f && ln f other &&", "f", "",
         "",
         [](const fs::path& f) {
             // Both names shared one file before the run. The new content goes to a new file that
             // takes over the name `f`, so `other` still leads to the old content.
             EXPECT_TRUE(isPng(f / "f"));
             EXPECT_EQ(slurp(f / "other"), "old");
         }},
        {"a missing folder", "", "no/such/out.png", "",
         "cannot write 'no/such/out.png': the folder 'no/such' does not exist",
         [](const fs::path&) {}},
        {"a folder", "mkdir d &&", "d", "", "cannot open 'd': Is a directory",
         [](const fs::path& f) { EXPECT_TRUE(fs::is_directory(f / "d")); }},
        {"an unwritable folder", "mkdir ro && printf old >ro/f && chmod 555 ro && " + asSomeoneElse,
         "ro/f", "",
         // Someone else may not write the file; its owner may, but not
         // replace it in that folder.
         std::string(root ? "cannot write 'ro/f'" : "cannot create temporary file in 'ro'") +
             ": Permission denied",
         [](const fs::path& f) { EXPECT_EQ(slurp(f / "ro/f"), "old"); }},
    };
    spill(folder / "listing", embeddedListing());
    // The PNG output and the preview must follow the same rules, so all cases run once with each.
    for (const char* writer : {"png -o ", "encode --preview "}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer) + c.name);
            // `before` ends directly in front of the tool, which lets the `setpriv` prefix of the
            // last case apply to the tool alone and not to the preparation.
            const Outcome run = this->run(c.before + " '" + PICTURETEXT + "' " + writer + c.target +
                                          " listing" + c.after);
            if (c.fault.empty()) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.status, 1);
                // With `--preview` the text would go to standard output, so this also requires
                // that no text is printed when the preview cannot be written.
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err.rfind("picturetext: " + c.fault, 0), 0u) << run.err;
            }
            c.check(folder);
            // Must come before the cleaning below, which would remove a leftover inside `d`, `e`
            // or `ro` along with the folder.
            EXPECT_FALSE(anyTemporaryFile(folder));
            std::error_code ignored;
            // A folder without write permission cannot be emptied by an ordinary user, so `ro`
            // gets it back before it is removed. Most cases make no `ro`; the error for that is
            // dropped.
            fs::permissions(folder / "ro", perms::owner_all, ignored);
            // The cases use the same few names again, and a file left from one would change the
            // next. `listing` is not among them, since all runs read it.
            for (const char* made : {"f", "new", "link", "d", "e", "loop", "fifo", "got", "null",
                                     "full", "other", "ro"}) {
                fs::remove_all(folder / made, ignored);
            }
        }
    }
}

// A signal that ends picturetext while its temporary file exists takes the
// file with it, and the process still dies of that signal. strace holds the
// process in fsync, after the file is made, long enough to be signalled.
TEST_F(Picturetext, SignalRemovesTheTemporaryFile)
{
    // Runs strace on a harmless command instead of looking for it, because it may be installed and
    // still not be allowed to trace.
    if (std::system("strace -qq -o /dev/null true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no strace to pause the write";
    }
    spill(folder / "listing", embeddedListing());
    const std::pair<const char*, int> signals[] = {
        {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
    // `sh` writes its process number and then becomes the tool through `exec`, so `pid` names the
    // tool and not strace. The delay holds fsync for 1000000 microseconds, one second, while the
    // loop looks for the temporary file every 0.01 s, up to 200 times. strace ends by the signal
    // that ended its command, so `wait` sees it. `ulimit -c 0` stops SIGQUIT from leaving a core
    // file.
    for (const auto& [name, number] : signals) {
        SCOPED_TRACE(name);
        // A background job starts with SIGINT and SIGQUIT ignored, which
        // picturetext respects; env gives them back their defaults.
        const Outcome run = this->run(
            std::string("ulimit -c 0; env --default-signal=INT,QUIT strace -f -qq -o /dev/null -e "
                        "trace=fsync "
                        "-e inject=fsync:delay_enter=1000000 sh -c 'echo $$ >pid; exec \"$0\" "
                        "png -o out.png listing' '") +
            PICTURETEXT +
            "' & for i in $(seq 200); do ls .picturetext-* >/dev/null 2>&1 && break; sleep 0.01;"
            " done; ls .picturetext-* >made 2>&1; kill -" +
            name + " $(cat pid); wait $!; echo $? >status");
        // Proves that the temporary file existed just before the signal. Without this, the checks
        // below would also pass if the tool had never got as far as making one.
        EXPECT_EQ(slurp(folder / "made").rfind(".picturetext-", 0), 0u) << slurp(folder / "made");
        EXPECT_FALSE(anyTemporaryFile(folder));
        EXPECT_FALSE(fs::exists(folder / "out.png"));
        // Killed by the signal: the shell says 128 + its number.
        EXPECT_EQ(slurp(folder / "status"), std::to_string(128 + number) + "\n");
    }
}

// A FIFO nobody reads holds picturetext in open(); killed there, it leaves
// the FIFO as it was and nothing beside it.
TEST_F(Picturetext, KilledWhileWaitingOnAFifo)
{
    // Named input again: the tool runs in the background here, where standard input would not be a
    // dependable source.
    spill(folder / "listing", embeddedListing());
    // Killed only once the process is seen waiting in open() on the FIFO
    // (a FIFO wait in its wait channel, or openat as its system call), so the
    // test shows that, not just any early death.
    const Outcome run = this->run(
        "mkfifo fifo && { '" + std::string(PICTURETEXT) +
        "' png -o fifo listing & for i in $(seq 500); do"
        " grep -Eqs 'fifo|wait_for_partner' /proc/$!/wchan && { echo open >seen; break; };"
        " case $(cut -d' ' -f1 /proc/$!/syscall 2>/dev/null) in " +
        std::to_string(SYS_openat) +
        ") echo open >seen; break;; esac; sleep 0.02; done; kill -TERM $!; wait $!; }");
    // The loop looks up to 500 times, 0.02 s apart, about 10 s in all, and the signal is sent even
    // if the wait was never seen. This file is what tells the two outcomes apart.
    EXPECT_EQ(slurp(folder / "seen"), "open\n");
    // `wait` is the last command of the line, so its status is that of the whole run: 128 + 15 =
    // 143 for a process ended by SIGTERM.
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_FALSE(anyTemporaryFile(folder));
}

// An RGBA PNG of `width` x `height`, each pixel from `pixel(x, y)`.
std::string rgbaPng(int width, int height, std::array<uint8_t, 4> (*pixel)(int x, int y))
{
    EXPECT_EQ(startImages("picturetext_test"), "");
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows from the top, pixels from the left, four bytes each in the order red, green,
            // blue, alpha: the layout that libvips expects of memory with 4 bands.
            const auto p = pixel(x, y);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    }
    // libvips uses the bytes of `rgba` in place and does not copy them, so the vector must stay
    // alive and unchanged until the image has been saved and released.
    VipsImage* image =
        vips_image_new_from_memory(rgba.data(), rgba.size(), width, height, 4, VIPS_FORMAT_UCHAR);
    void* buffer = nullptr;
    size_t length = 0;
    EXPECT_EQ(vips_pngsave_buffer(image, &buffer, &length, nullptr), 0);
    g_object_unref(image);
    // Built from pointer and length because a PNG contains zero bytes, at which a plain C string
    // would end. The copy is made before the buffer is freed.
    std::string png(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return png;
}

// A black ring on a clear ground of another colour: seen over black, it is
// gone.
std::array<uint8_t, 4> blackRing(int x, int y)
{
    // Squared distance from (16, 16), compared with 8² and 12², both excluded. At (16, 25) it is
    // 81, on the ring, which gives opaque black. At (16, 16) it is 0, off the ring, which gives
    // green 200 with alpha 0, a colour that shows only if the alpha is ignored.
    const int r2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
    const bool ring = r2 > 64 && r2 < 144;
    return {0, uint8_t(ring ? 0 : 200), 0, uint8_t(ring ? 255 : 0)};
}

// The background: chosen to keep the picture visible unless one is named;
// --stats says which, and a picture flattened to one colour is warned of.
TEST_F(Picturetext, Background)
{
    spill(folder / "ring.png", rgbaPng(32, 32, blackRing));
    // `background` is the name the statistics must give, or null where standard error has to stay
    // empty.
    struct Case {
        const char* options;
        const char* background;
        bool warned;
    };
    // Left to choose, the tool takes white, on which the black ring can be seen. Equal colours are
    // reported by one name whatever the spelling: `fff` and `#FfF` are both white. Black hides the
    // ring and brings the warning, and `--quiet` silences both that and the statistics.
    const Case cases[] = {
        {"", "white", false},
        {"--background auto", "white", false},
        {"--background fff", "white", false},
        {"--background '#FfF'", "white", false},
        {"--background 123456", "#123456", false},
        {"--background '#000'", "black", true},
        {"--background black --quiet", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome run = tool(std::string("encode --stats ring.png ") + c.options);
        EXPECT_EQ(run.status, 0) << run.err;
        if (c.background == nullptr) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        // The line break after the name makes the background the last item of the statistics line
        // and rules out a longer name.
        EXPECT_NE(run.err.find(std::string(", background ") + c.background + "\n"),
                  std::string::npos)
            << run.err;
        // Compares two truth values, so a warning that is missing and one that is not wanted both
        // fail.
        EXPECT_EQ(run.err.find("warning: the picture is all black once flattened") !=
                      std::string::npos,
                  c.warned)
            << run.err;
    }
    // A listing has no background to speak of.
    const Outcome listed = tool("encode --stats", listing(PictureStore{}));
    // Compared whole, so a background would be noticed. The output's size less its newline is the
    // length of the text, and a single colour is written without the plural.
    EXPECT_EQ(listed.err,
              "length " + std::to_string(listed.out.size() - 1) + ", PSNR exact, 1 colour\n");
}

// The PNG's colour type: 2 RGB, 6 RGBA.
int pngColourType(const std::string& png)
{
    // The signature takes 8 bytes, the length and type of the header chunk 4 each, width and
    // height 4 each and the bit depth 1: 8 + 8 + 8 + 1 = 25. Output that is too short, as after a
    // failed run, gives -1, which matches no colour type.
    constexpr size_t colourTypeOffset = 25;
    return png.size() > colourTypeOffset ? png[colourTypeOffset] : -1;
}

// The safe form written and read, told and not, and the transparency it
// declares: the ring's clear ground becomes black and clear, the opaque
// black ring the nearest colour that is not black.
TEST_F(Picturetext, SafeFormAndTransparency)
{
    spill(folder / "ring.png", rgbaPng(32, 32, blackRing));
    // The 96 characters from 0x20 to 0x7F without the space, the two quotes, `&`, `<`, `>`, the
    // backslash and DEL, which leaves 88.
    const std::string safeAlphabet =
        "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    const Outcome safe = tool("encode --form safe --max-length 64 -", embeddedListing());
    ASSERT_EQ(safe.status, 0) << safe.err;
    const std::string text = safe.out.substr(0, safe.out.size() - 1);
    EXPECT_LE(text.size(), 64u);
    EXPECT_EQ(text.find_first_not_of(safeAlphabet), std::string::npos) << text;
    spill(folder / "safe.txt", safe.out);
    std::string typo = text;
    // Picks a replacement that differs from the character there and belongs to the alphabet, so
    // the typo cannot be noticed as a foreign character and only the check can catch it.
    typo[3] = typo[3] == '!' ? '#' : '!';
    spill(folder / "typo.txt", typo);
    struct Case {
        const char* command;
        int status;
        std::string said; // on standard error
    };
    // The file written above is recognised without `--form`, and read as a plain text it must
    // fail. The check is reported two characters before the end of the text. `--form auto` is
    // misuse, hence status 2, while a length that is too small for the form ends with 1.
    const Case cases[] = {
        {"decode safe.txt", 0, ""},
        {"decode --form safe safe.txt", 0, ""},
        {"decode --form plain safe.txt", 1, "picturetext: 'safe.txt': text: "},
        {"decode typo.txt", 1,
         "picturetext: 'typo.txt': safe text: the check at offset " +
             std::to_string(text.size() - 2) + " does not match"},
        {"decode --form safe ring.png", 1, "picturetext: 'ring.png': safe text: character 0x89"},
        {"encode --form auto ring.png", 2, "picturetext: --form takes plain or safe, not 'auto'"},
        {"encode --form safe --max-length 8 ring.png", 1,
         "picturetext: --max-length 8 is below the shortest safe text, 9 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome run = tool(c.command);
        EXPECT_EQ(run.status, c.status) << run.err;
        // A prefix, so for the cases with an empty `said` this accepts anything and the status is
        // what decides.
        EXPECT_TRUE(run.err.starts_with(c.said)) << run.err;
    }
    // The file ends in a newline and the text on standard input does not; both must decode to the
    // same picture.
    EXPECT_EQ(tool("decode safe.txt").out, tool("decode -", text).out);

    const Outcome clear = tool("encode --transparent --form safe ring.png");
    ASSERT_EQ(clear.status, 0) << clear.err;
    EXPECT_EQ(clear.err, "");
    spill(folder / "clear.txt", clear.out);
    const std::string listed = tool("decode clear.txt").out;
    std::string expected;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Where the ring is opaque the listing must have 0 0 1, the black moved aside to the
            // nearest other colour, because 0 0 0 now stands for clear.
            expected += blackRing(x, y)[3] != 0 ? "0 0 1\n" : "0 0 0\n";
        }
    }
    EXPECT_EQ(listed, expected);
    // The first text declares its transparency, so png writes an alpha channel without being
    // asked. The second declares none and stays RGB, unless the option asks for alpha.
    EXPECT_EQ(pngColourType(tool("png clear.txt").out), 6);
    EXPECT_EQ(pngColourType(tool("png safe.txt").out), 2);
    EXPECT_EQ(pngColourType(tool("png --transparent safe.txt").out), 6);
    // A plain text cannot carry it: said, and carried in JSON beside it.
    const Outcome plain = tool("encode --transparent ring.png");
    EXPECT_NE(plain.err.find("a plain text cannot say that its black is clear"), std::string::npos)
        << plain.err;
    // The closing brace is part of the search, so the flag must be true and the last entry of the
    // object.
    EXPECT_NE(tool("encode --transparent --json ring.png").out.find(",\"transparent\":true}"),
              std::string::npos);
}

// -o writes the text or the listing as png -o writes a PNG: whole, or not
// at all.
TEST_F(Picturetext, EncodeAndDecodeWriteFiles)
{
    const std::string listing = embeddedListing();
    spill(folder / "listing", listing);
    // The file the failing run aims at; its old content must still be there afterwards.
    spill(folder / "kept", "old");
    EXPECT_EQ(tool("encode -o text listing").status, 0);
    EXPECT_EQ(slurp(folder / "text"), std::string(pictureText) + "\n");
    EXPECT_EQ(tool("decode --output=back text").status, 0);
    EXPECT_EQ(slurp(folder / "back"), listing);
    // A listing is not a text, so decode fails, and it must do so without touching its output
    // file.
    const Outcome bad = tool("decode -o kept listing");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(slurp(folder / "kept"), "old");
    EXPECT_FALSE(anyTemporaryFile(folder));
}

// A text holds DEL, which a terminal does not show and copying loses: a
// terminal gets the C++ literal and is told why, and decode and png read
// the literal back, as they read the text.
TEST_F(Picturetext, TextsSurviveCopying)
{
    const std::string listing = embeddedListing();
    const std::string text(pictureText);
    // The test is about DEL, so it would show nothing if the embedded text had none.
    ASSERT_NE(text.find('\x7f'), std::string::npos);
    const std::string literal = tool("encode --cxx", listing).out;
    // The last form is a literal built here by hand, on a single line, to show that the reader
    // does not depend on the way encode breaks and indents its own.
    const std::pair<const char*, std::string> forms[] = {
        {"text", text + "\n"},
        {"text, a Windows line end", text + "\r\n"},
        {"literal", literal},
        {"literal, indented, no final newline", "    " + literal.substr(0, literal.size() - 1)},
        {"literal of one line", "\"" +
                                    [&] {
                                        std::string escaped;
                                        for (const char c : text) {
                                            // DEL becomes an octal escape. Octal escapes end after
                                            // three digits, so a digit that follows in the text
                                            // stays a character of its own, while a hexadecimal
                                            // escape would swallow it.
                                            escaped += c == '\x7f' ? std::string("\\177")
                                                       : c == '"' || c == '\\'
                                                           ? std::string("\\") + c
                                                           : std::string(1, c);
                                        }
                                        return escaped;
                                    }() +
                                    "\""},
    };
    for (const auto& [form, input] : forms) {
        SCOPED_TRACE(form);
        const Outcome decoded = tool("decode", input);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.out, listing);
        // png must take the literal as well, and the picture has to be the same as from the
        // listing.
        EXPECT_EQ(tool("png --scale 1", input).out, tool("png --scale 1", listing).out);
    }
    // A literal of a text that is no picture gets the fault of the input
    // taken as a text as it stands, where an offset is one into the input;
    // cut past a character outside the safe form's, it is no safe text.
    const size_t cutLength = text.find_first_of(std::string(" \"&'<>\\\x7f", 8)) + 1;
    const Outcome cut = tool("decode", "\"" + text.substr(0, cutLength) + "\"\n");
    // The input is taken as it stands, so the two quotes count as characters, 2 more than the cut
    // itself; the newline at the end does not.
    EXPECT_EQ(cut.err, "picturetext: text: ends after " + std::to_string(cutLength + 2) +
                           " characters, before the last pixel\n");
    const Outcome unclosed = tool("decode", "\"abc\n");
    EXPECT_EQ(unclosed.status, 1);
    EXPECT_EQ(unclosed.err, "picturetext: text: ends after 4 characters, before the last pixel\n");

    EXPECT_EQ(tool("encode", listing).out, text + "\n"); // a pipe gets the text itself
    // Placed after the checks that need no terminal, so those have already run where script(1) is
    // not installed.
    if (std::system("command -v script >/dev/null") != 0) {
        GTEST_SKIP() << "no script(1) to provide a terminal";
    }
    spill(folder / "listing", listing);
    // The terminal turns each line end into a carriage return and a newline. `tr` removes the
    // carriage returns, without which the literal of several lines could not be found.
    const Outcome terminal = this->run(std::string("script -qec \"'") + PICTURETEXT +
                                       "' encode listing\" /dev/null | tr -d '\\r'");
    EXPECT_NE(terminal.out.find(literal), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("picturetext: the text holds DEL (0x7F)"), std::string::npos)
        << terminal.out;
}

// Many pictures in one run: each gets what a run of its own gives, in the
// order given; a picture that fails is named and the rest go on.
TEST_F(Picturetext, ManyPictures)
{
    fs::create_directory(folder / "many");
    fs::create_directory(folder / "many/sub");
    ASSERT_EQ(startImages("picturetext_test"), "");
    std::vector<std::string> names;
    // Five different pictures, so that results given in the wrong order or under the wrong name
    // would be noticed.
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        const PictureStore picture = noise(seed, 200);
        std::string png;
        ASSERT_EQ(writePng(std::span(&picture, 1), 1, png), "");
        names.push_back("many/p" + std::to_string(seed) + ".png");
        spill(folder / names.back(), png);
    }
    spill(folder / "many/sub/deeper.png", slurp(folder / names[0]));
    spill(folder / "many/notes.md", "not a picture");
    // Replaces the third picture with one that has a correct signature and no usable content: it
    // is recognised as a PNG and fails only when read.
    spill(folder / "many/p3.png", "\x89PNG\r\n\x1a\nbroken");
    std::vector<std::string> alone;
    alone.reserve(names.size());
    for (const std::string& name : names) {
        // What a run for this one picture prints, with its newline. The entry for the broken third
        // picture is there only to keep the indices in step with `names`.
        alone.push_back(tool("encode --max-length 120 " + name).out);
    }

    // A folder is its pictures, by name, not its subfolders nor other files.
    const Outcome json = tool("encode --max-length 120 --json many");
    // One failure is enough for status 1, even though the other pictures are written.
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err.rfind("picturetext: 'many/p3.png': cannot read picture: ", 0), 0u)
        << json.err;
    EXPECT_EQ(std::count(json.err.begin(), json.err.end(), '\n'), 2) << json.err;
    // The count of 5 shows that `sub/deeper.png` and `notes.md` were not taken in. The time
    // differs between runs, so only its form is checked.
    EXPECT_TRUE(std::regex_search(
        json.err, std::regex(R"(\npicturetext: 5 pictures: 4 written, 1 failed, [0-9.]+ s\n$)")))
        << json.err;
    std::istringstream lines(json.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        got.push_back(line);
    }
    // One object per line, and the failed picture has a line as well, in its place in the order.
    ASSERT_EQ(got.size(), 5u) << json.out;
    EXPECT_EQ(
        got[2].rfind(R"({"file":"many/p3.png","error":"'many/p3.png': cannot read picture: )", 0),
        0u)
        << got[2];
    EXPECT_TRUE(got[2].ends_with(R"(","fault":"unreadable_picture"})")) << got[2];
    // Takes out the line of the broken picture. What remains belongs to names 0, 1, 3 and 4, which
    // is why the loop below counts `n` apart from `i`.
    got.erase(got.begin() + 2);
    // Inside the text a backslash is matched together with the character after it, so an escaped
    // quote does not end the string early.
    const std::regex object(
        R"re(\{"file":"([^"]*)","text":"((?:[^"\\]|\\.)*)","length":(\d+),"psnr":([0-9.]+),)re"
        R"re("colours":(\d+),"background":"(black|white)","width":32,"height":32\})re");
    size_t n = 0;
    for (size_t i : {0, 1, 3, 4}) {
        SCOPED_TRACE(names[i]);
        std::smatch match;
        // `n` moves on in the first argument, so `got[n - 1]` is the current line from here on.
        // The match points into that string, which must stay unchanged while `match` is used.
        ASSERT_TRUE(std::regex_match(got[n++], match, object)) << got[n - 1];
        EXPECT_EQ(match[1].str(), names[i]);
        // Undoes the JSON escapes by hand, DEL first and then quotes and backslashes, to get back
        // the text that a single run prints.
        std::string text = std::regex_replace(match[2].str(), std::regex(R"(\\u007f)"), "\x7f");
        text = std::regex_replace(text, std::regex(R"(\\(["\\]))"), "$1");
        EXPECT_EQ(text + "\n", alone[i]);
        EXPECT_EQ(match[3].str(), std::to_string(text.size()));
        // The raw DEL must not appear in the JSON: it would be lost in copying, just as in a bare
        // text.
        EXPECT_EQ(got[n - 1].find('\x7f'), std::string::npos);
    }

    // Files named one by one, each text to a file of its own.
    const Outcome dir = tool("encode --max-length 120 --quiet --stats --out-dir texts " + names[0] +
                             " " + names[4] + " many/p3.png");
    EXPECT_EQ(dir.status, 1);
    // The texts go to files, so standard output stays empty. The folder `texts` was not made by
    // the test, so the tool has to create it.
    EXPECT_EQ(dir.out, "");
    EXPECT_EQ(dir.err.find("picturetext: 'many/p3.png': "), 0u) << dir.err;
    // `--quiet` drops the statistics and the closing summary but not the fault, which leaves a
    // single line.
    EXPECT_EQ(std::count(dir.err.begin(), dir.err.end(), '\n'), 1) << dir.err;
    // The file takes the picture's name with `.txt` in place of `.png`, without the folder `many`,
    // and holds the same bytes that a single run prints.
    EXPECT_EQ(slurp(folder / "texts/p1.txt"), alone[0]);
    EXPECT_EQ(slurp(folder / "texts/p5.txt"), alone[4]);
    // A picture that fails leaves no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(folder / "texts/p3.txt"));
}

} // namespace
