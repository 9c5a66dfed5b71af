// Runs over many inputs through the built picturetext: whatever an input
// is, the run ends, never writes over an input, keeps every picture's text
// apart and says what became of each one.
#include "picture_io.h"
#include "run_in_folder.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

namespace fs = std::filesystem;

class Batch : public InFolder {
protected:
    Batch() : InFolder("batch") {}
    static void SetUpTestSuite() { ASSERT_EQ(startImages("batch_test"), ""); }

    // Runs shell `command` in the test's folder, with nothing on standard
    // input; its output goes beside the folder's files.
    Outcome run(const std::string& command)
    {
        const std::string line = "cd '" + folder.string() + "' && { " + command +
                                 "; } </dev/null >../" + folder.filename().string() + ".out 2>../" +
                                 folder.filename().string() + ".err";
        const int status = std::system(line.c_str());
        const fs::path out = folder.string() + ".out";
        const fs::path err = folder.string() + ".err";
        Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return outcome;
    }

    // picturetext with `arguments`; a run that hangs is stopped after a
    // minute and shows as status 124, so that a hang fails the test rather
    // than stopping it.
    Outcome tool(const std::string& arguments, const std::string& as = "")
    {
        return run("timeout 60 " + as + "'" + PICTURETEXT + "' " + arguments);
    }

    // A noisy 32 x 32 picture as a PNG at `name`.
    void png(const fs::path& name, uint32_t seed, int32_t colours = 200)
    {
        const PictureStore picture = noise(seed, colours);
        std::string bytes;
        ASSERT_EQ(writePng(std::span(&picture, 1), 1, bytes), "");
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    void spill(const fs::path& name, const std::string& bytes)
    {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // What a run of its own gives for `name`, the text and its line end.
    std::string alone(const std::string& options, const std::string& name)
    {
        const Outcome run = tool("encode " + options + " '" + name + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
};

// The last line of standard error: how many pictures, written and failed.
std::string summaryOf(const std::string& err)
{
    const std::regex summary(
        R"(picturetext: (\d+ pictures?: \d+ written, \d+ failed), [0-9.]+ s\n$)");
    std::smatch match;
    return std::regex_search(err, match, summary) ? match[1].str() : "no summary in: " + err;
}

// A FIFO or a device waits in open() for a writer or forever: among many
// inputs, each is refused without being opened and the rest are written;
// alone, it is given the time limit.
TEST_F(Batch, InputsThatAreNotFilesEndTheRun)
{
    png("in/a.png", 1);
    png("in/b.png", 2);
    ASSERT_EQ(mkfifo((folder / "in/f.png").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((folder / "g.png").c_str(), 0644), 0);
    const std::string a = alone("--max-length 60", "in/a.png");
    const std::string b = alone("--max-length 60", "in/b.png");

    const Outcome many = tool("encode --max-length 60 --out-dir texts in g.png /dev/null");
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(slurp(folder / "texts/a.txt"), a);
    EXPECT_EQ(slurp(folder / "texts/b.txt"), b);
    for (const char* refused :
         {"'in/f.png' is a FIFO", "'g.png' is a FIFO", "'/dev/null' is a character device"}) {
        EXPECT_NE(many.err.find(std::string("picturetext: ") + refused + ", not a regular file\n"),
                  std::string::npos)
            << many.err;
    }
    EXPECT_EQ(summaryOf(many.err), "5 pictures: 2 written, 3 failed");
    EXPECT_TRUE(fs::is_fifo(folder / "in/f.png"));

    for (const char* command : {"encode", "png -o out.png"}) {
        SCOPED_TRACE(command);
        const Outcome one = tool(std::string(command) + " --time-limit 0.5 g.png");
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(one.err, "picturetext: 'g.png': opening and reading took more than 0.5 seconds "
                           "(--time-limit)\n");
        EXPECT_FALSE(fs::exists(folder / "out.png"));
    }
}

// An output that is an input, by any name or link, is refused for that
// input alone, which is left as it was; the run goes on.
TEST_F(Batch, OutputsNeverReplaceInputs)
{
    png("pic.png", 3);
    png("other.png", 4);
    spill("orig.txt", exactText(noise(5, 90)) + "\n");
    spill("d/listing.txt", listing(noise(6, 90)));
    fs::create_directories(folder / "linked");
    fs::create_symlink("../pic.png", folder / "linked/pic.txt");
    fs::create_directories(folder / "hard");
    fs::create_hard_link(folder / "pic.png", folder / "hard/pic.txt");
    const std::string other = alone("--max-length 20", "other.png");
    struct Case {
        const char* arguments;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"--out-dir . orig.txt other.png", "orig.txt", "./orig.txt"},
        {"--out-dir d d/listing.txt other.png", "d/listing.txt", "d/listing.txt"},
        {"--out-dir ./d/../d ./d/listing.txt other.png", "./d/listing.txt", "./d/../d/listing.txt"},
        {"--out-dir linked pic.png other.png", "pic.png", "linked/pic.txt"},
        {"--out-dir hard --json pic.png other.png", "pic.png", "hard/pic.txt"},
        {"-o orig.txt orig.txt", "orig.txt", "orig.txt"},
        {"-o hard/pic.txt pic.png", "pic.png", "hard/pic.txt"},
        {"--preview linked/pic.txt pic.png", "pic.png", "linked/pic.txt"},
    };
    const std::string before[] = {slurp(folder / "orig.txt"), slurp(folder / "d/listing.txt"),
                                  slurp(folder / "pic.png")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(folder / "other.txt");
        fs::remove(folder / "d/other.txt");
        const Outcome run = tool(std::string("encode --max-length 20 ") + c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("picturetext: '") + c.input +
                               "': not encoded: writing to '" + c.output +
                               "' would replace the input '" + c.input + "'\n"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(slurp(folder / "orig.txt") == before[0]) << "orig.txt replaced";
        EXPECT_TRUE(slurp(folder / "d/listing.txt") == before[1]) << "d/listing.txt replaced";
        EXPECT_TRUE(slurp(folder / "pic.png") == before[2]) << "pic.png replaced";
        EXPECT_TRUE(fs::is_symlink(folder / "linked/pic.txt"));
        const std::string outDir =
            std::regex_replace(c.arguments, std::regex(R"(^--out-dir (\S+) .*$|^-.*$)"), "$1");
        if (!outDir.empty()) {
            EXPECT_EQ(slurp(folder / outDir / "other.txt"), other);
        }
    }
}

// Inputs that share a name without its extension are all written, under
// names said in advance, in the order given.
TEST_F(Batch, InputsSharingANameAreWrittenApart)
{
    png("a.png", 7);
    png("b.png", 8);
    png("sub/a.png", 9);
    spill("a.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                   "<rect width='20' height='20' fill='#c03'/></svg>");
    png("a.png.jpg.png", 10); // named a.png.jpg.txt: no other input shares that
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a.png", "a.png.txt"}, {"a.svg", "a.svg.txt"},   {"sub/a.png", "a.png-2.txt"},
        {"b.png", "b.txt"},     {"a.png", "a.png-3.txt"}, {"a.png.jpg.png", "a.png.jpg.txt"},
    };
    std::string names;
    for (const auto& [input, output] : expected) {
        names.append(" ").append(input);
    }
    const Outcome run = tool("encode --max-length 40 --out-dir texts" + names);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(summaryOf(run.err), "6 pictures: 6 written, 0 failed");
    for (const auto& [input, output] : expected) {
        SCOPED_TRACE(output);
        EXPECT_EQ(slurp(folder / "texts" / output), alone("--max-length 40", input));
    }
    size_t files = 0;
    std::error_code none;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / "texts", none)) {
        ++files;
    }
    EXPECT_EQ(files, expected.size());
}

// Every input gets a record, read back here strictly as UTF-8 JSON, each
// name's bytes recovered as the documentation says: a picture's size as
// read, a failure's message and the name of its fault.
TEST_F(Batch, JsonRecordsEveryInputAndEveryName)
{
    if (std::system("python3 -c 1 2>/dev/null") != 0) {
        GTEST_SKIP() << "no python3 to read the records";
    }
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 48, 20, "bands", 3, nullptr), 0);
    void* buffer = nullptr;
    size_t length = 0;
    ASSERT_EQ(vips_image_write_to_buffer(black, ".png", &buffer, &length, nullptr), 0);
    g_object_unref(black);
    spill("wide.png", std::string(static_cast<const char*>(buffer), length));
    g_free(buffer);
    spill("text.txt", exactText(noise(11, 40)) + "\n");
    spill("broken.png", "\x89PNG\r\n\x1a\nbroken");
    png("many.png", 12);
    png("caf\xc3\xa9.png", 13, 40);
    png("bad\xff\xfe\xc3.png", 14, 40);
    png("overlong\xc0\xaf.png", 15, 40);
    // A name not in UTF-8 in a failure's message too.
    ASSERT_EQ(mkfifo((folder / "fifo\xff.png").c_str(), 0644), 0);
    png("locked/x.png", 16);
    fs::permissions(folder / "locked", fs::perms::none);
    // Root reads any folder: the run is then another user's.
    std::string asUser;
    if (geteuid() == 0) {
        fs::permissions(folder, fs::perms::all);
        asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    const Outcome run = tool(
        std::string("encode --exact --json wide.png text.txt broken.png missing.png many.png ") +
            "'caf\xc3\xa9.png' $(printf 'bad\\377\\376\\303.png overlong\\300\\257.png') " +
            "$(printf 'fifo\\377.png') locked",
        asUser);
    fs::permissions(folder / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.status, 1) << run.err;
    spill("records", run.out);
    const Outcome read = this->run(
        "python3 -c \"import json, sys\n"
        "for line in open('records', encoding='utf-8', errors='strict'):\n"
        "    r = json.loads(line)\n"
        "    name = bytes(map(ord, r['file'])) if r.get('file_bytes') else r['file'].encode()\n"
        "    print(name.hex(), r.get('width'), r.get('height'), r.get('fault'),"
        " r.get('text') is not None, 'error' in r)\n\"");
    ASSERT_EQ(read.status, 0) << read.err;
    const auto hex = [](std::string_view name) {
        std::string out;
        for (const char c : name) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
            out += digits;
        }
        return out;
    };
    std::string expected;
    for (const auto& [name, fields] : std::vector<std::pair<std::string, std::string>>{
             {"wide.png", "48 20 None True False"},
             {"text.txt", "32 32 None True False"},
             {"broken.png", "None None unreadable_picture False True"},
             {"missing.png", "None None unreadable_file False True"},
             {"many.png", "None None too_many_colours False True"},
             {"caf\xc3\xa9.png", "32 32 None True False"},
             {"bad\xff\xfe\xc3.png", "32 32 None True False"},
             {"overlong\xc0\xaf.png", "32 32 None True False"},
             {"fifo\xff.png", "None None not_a_regular_file False True"},
             {"locked", "None None unreadable_folder False True"},
         }) {
        expected += hex(name) + " " + fields + "\n";
    }
    EXPECT_EQ(read.out, expected) << run.out;
    EXPECT_EQ(summaryOf(run.err), "10 pictures: 5 written, 5 failed");
}

} // namespace
