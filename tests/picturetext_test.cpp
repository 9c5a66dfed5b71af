// Runs the built picturetext (and picture) and checks what they write and
// how they end.
#include "picture_io.h"
#include "picture_text.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The exit status is -1 when the shell did not exit normally.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void spill(const fs::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // command started next reads them. Old content is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own new folder, in which the commands run, so relative names in their
// arguments land there and go away with it. The captured streams are files in that folder too,
// which matters to a test that counts its entries.
class Picturetext : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array, and the
        // folder's name is known only after the call.
        char pattern[] = "/tmp/picturetext-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs `command` (shell words, already quoted) in the test's folder with
    // `input` on standard input.
    Outcome run(const std::string& command, const std::string& input = "")
    {
        spill(folder / "stdin", input);
        // The braces make the redirections cover a whole pipeline: its first stage reads the
        // input, and the errors of all stages land in one file. The status is that of the last
        // stage.
        const std::string line =
            "cd '" + folder.string() + "' && { " + command + "; } <stdin >stdout 2>stderr";
        const int status = std::system(line.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder / "stdout"),
                slurp(folder / "stderr")};
    }

    // The quotes guard only the program's path; the arguments are still split by the shell.
    Outcome tool(const std::string& arguments, const std::string& input = "")
    {
        return run(std::string("'") + PICTURETEXT + "' " + arguments, input);
    }
};

// Decodes the text built into the program, which gives the tests a listing whose encoding is
// already known.
std::string embeddedListing()
{
    Picture picture{};
    EXPECT_EQ(readText(pictureText, picture), "");
    return listing(picture);
}

TEST_F(Picturetext, PipelineReproducesTheProgramsListing)
{
    // The local variable hides the method of the same name, hence this->. Only decode's status is
    // seen here, but a complaint from any of the three stages would show in err.
    const Outcome run = this->run(std::string("'") + PICTURE + "' | '" + PICTURETEXT +
                                  "' encode | '" + PICTURETEXT + "' decode");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, embeddedListing());
}

TEST_F(Picturetext, EncodeWritesTheEmbeddedTextAndItsLiteral)
{
    const Outcome text = tool("encode", embeddedListing());
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, std::string(pictureText) + "\n");

    // The literal, indented as the source has it, stands in the source.
    const Outcome literal = tool("encode --cxx -", embeddedListing());
    EXPECT_EQ(literal.status, 0);
    std::string indented;
    std::istringstream lines(literal.out);
    for (std::string line; std::getline(lines, line);) {
        // Starting each line with a newline and four spaces makes the search below match whole,
        // consecutive source lines rather than a fragment.
        indented += "\n    " + line;
    }
    EXPECT_NE(slurp(PICTURE_TEXT_SOURCE).find(indented), std::string::npos) << literal.out;
}

TEST_F(Picturetext, PngToStandardOutputAndToAFile)
{
    const Outcome png = tool("png --scale 1", embeddedListing());
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.out.substr(0, 4), "\x89PNG");
    // Feeding the tool's own PNG back to encode must give the embedded text, which shows that no
    // pixel changed on the way.
    spill(folder / "picture.png", png.out);
    EXPECT_EQ(tool("encode picture.png").out, std::string(pictureText) + "\n");

    const Outcome file = tool("png -o big.png", embeddedListing());
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.out, "");
    // The image is opened in this process, not in the tool's, so the library is started here
    // first.
    ASSERT_EQ(startImages("picturetext_test"), "");
    VipsImage* image = vips_image_new_from_file((folder / "big.png").c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    // Without --scale each pixel becomes a block of 8 by 8: 32 * 8 = 256.
    EXPECT_EQ(image->Xsize, 256);
    g_object_unref(image);
}

TEST_F(Picturetext, PngRefusesATerminal)
{
    if (std::system("command -v script >/dev/null") != 0) {
        GTEST_SKIP() << "no script(1) to provide a terminal";
    }
    spill(folder / "listing", embeddedListing());
    // script runs the command on a terminal, so its error message arrives in out along with the
    // rest. The backslash keeps the outer shell from expanding $?, leaving it to the inner one.
    // The status has to be echoed, since echo's own success would hide it.
    const Outcome run = this->run(std::string("script -qec \"'") + PICTURETEXT +
                                  "' png listing; echo status \\$?\" /dev/null");
    EXPECT_NE(run.out.find("not writing a PNG to a terminal"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("status 1"), std::string::npos) << run.out;
}

TEST_F(Picturetext, OutputFileIsNeverLeftPartial)
{
    spill(folder / "old.png", "old");
    // One line is too few for a listing, so the command fails on its input, and the file already
    // there must keep its content.
    const Outcome bad = tool("png -o old.png", "0 0 0\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(slurp(folder / "old.png"), "old");

    const Outcome missing = tool("png -o no/such/folder.png", embeddedListing());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot write 'no/such/folder.png'"), std::string::npos);
    // Nothing but the files this test made.
    int32_t files = 0;
    // The three stream files are rewritten by each run and so count once. A temporary file left
    // behind by either failed command would make the count five.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 4); // stdin, stdout, stderr, old.png
}

TEST_F(Picturetext, BadInputs)
{
    const std::string listing = embeddedListing();
    ASSERT_EQ(startImages("picturetext_test"), "");
    const Picture picture = noise(5, 20);
    std::string png;
    ASSERT_EQ(writePng(std::span(&picture, 1), 1, png), "");
    std::string corruptPng = png;
    // Changes one byte but not the length, so this case tests damaged data where the truncated one
    // tests missing data. XOR with a nonzero value cannot leave the byte as it was.
    corruptPng[corruptPng.size() / 2] ^= 0x55;
    // The full body is 32 * 32 * 3 = 3072 bytes; the cases cut it short or leave it out.
    const std::string p6 = "P6\n32 32\n255\n" + std::string(3072, 'x');
    const std::string embedded(pictureText);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = listing;
        return text.replace(text.find(from), from.size(), to);
    };
    spill(folder / "text", embedded);

    // The message need only occur somewhere in the error line, so a case can give just its telling
    // part.
    struct Case {
        const char* name;
        std::string arguments;
        std::string input;
        std::string message;
    };
    // Positions count from 0 but listing lines from 1: pixel 94 is row 2, column 30, as 2 * 32 +
    // 30 = 94. The embedded text has 310 characters, so 309 is one short and offset 310 is the
    // first past its end. One final newline is dropped before decoding; with two, the first is
    // reported as a bad character.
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
        {"too many colours", "encode", ::listing(manyColours(94)),
         "too many colours: pixel 94 (row 2, column 30) brings a colour beyond the 93"},
        {"text with a control character", "decode", embedded.substr(0, 5) + "\x01",
         "character 0x01 at offset 5 is not a digit"},
        {"text a character short", "decode", embedded.substr(0, 309),
         "text: ends after 309 characters, before the last pixel"},
        {"text a character over", "decode", embedded + "x\n",
         "text: 1 characters left over after the last pixel, from offset 310"},
        {"text with two newlines", "decode", embedded + "\n\n", "character 0x0A at offset 310"},
        {"text needing a 97th slot", "decode", std::string(20'000, ' '),
         "pixel 93 needs a colour slot beyond the 96"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = tool(c.arguments, c.input);
        // Bad input ends with 1, misuse of the command line with 2.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // With a start position of 0, rfind can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_EQ(run.err.rfind("picturetext: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Two of the PNG cases get as far as naming this file; a failed run must not create it.
        EXPECT_FALSE(fs::exists(folder / "out.png"));
    }
}

TEST_F(Picturetext, Misuse)
{
    // Covers no command, an unknown one, options that belong to another command, scales out of
    // range or not a number, an option without its value, and one file too many.
    const char* cases[] = {
        "",
        "paint",
        "encode --scale 2",
        "decode --cxx",
        "png --scale 0",
        "png --scale 65",
        "png --scale x",
        "png -o",
        "encode a b",
    };
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const Outcome run = tool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("picturetext: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: picturetext"), std::string::npos) << run.err;
    }
    // Help that was asked for goes to standard output with status 0, while the same usage text
    // after a mistake goes to standard error.
    const Outcome help = tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: picturetext", 0), 0u);
    EXPECT_EQ(help.err, "");
}

} // namespace
