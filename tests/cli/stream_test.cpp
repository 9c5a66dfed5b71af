// The built picturetext over lists of pictures read as they come
// (--files-from), runs stopped and run again (--skip-done), and raw pixels
// (--raw).
#include "picture_io.h"
#include "run_in_folder.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every file in `folder` by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = slurp(entry.path());
    }
    return files;
}

// The most memory any process `command` started held at once, in kB:
// counted in a child of its own, so that no earlier run's figure is in it.
long peakKilobytes(const std::string& command)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        const int status = std::system(command.c_str());
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const long figure = status == -1 ? -1 : usage.ru_maxrss;
        const bool written = write(pipe[1], &figure, sizeof figure) == sizeof figure;
        _exit(written ? 0 : 1);
    }
    close(pipe[1]);
    long figure = -1;
    if (read(pipe[0], &figure, sizeof figure) != sizeof figure) {
        figure = -1;
    }
    close(pipe[0]);
    waitpid(child, nullptr, 0);
    return figure;
}

class Stream : public RunInFolder {
protected:
    std::vector<std::string> pictures; // names of PNGs in the folder

    Stream() : RunInFolder("stream") {}
    void SetUp() override
    {
        RunInFolder::SetUp();
        ASSERT_EQ(startImages("stream_test"), "");
    }

    // `count` PNGs of noise, each its own, in the folder's `where`.
    void makePictures(size_t count, const std::string& where = "pictures")
    {
        fs::create_directories(folder / where);
        for (size_t i = 0; i < count; ++i) {
            const PictureStore picture = noise(uint32_t(i + 1), 120);
            std::string png;
            ASSERT_EQ(writePng(std::span(&picture, 1), 1, png), "");
            pictures.push_back(where + "/p" + std::to_string(i) + ".png");
            spill(folder / pictures.back(), png);
        }
    }
};

// Standard error less the run's last line, and that line without its time.
std::pair<std::string, std::string> faultsAndTotals(const std::string& err)
{
    const size_t last = err.rfind('\n', err.size() - 2);
    const size_t split = last == std::string::npos ? 0 : last + 1;
    std::string totals = err.substr(split);
    totals = totals.substr(0, totals.rfind(", "));
    return {err.substr(0, split), totals};
}

std::string joined(const std::vector<std::string>& names, char separator)
{
    std::string list;
    for (const std::string& name : names) {
        list += name + separator;
    }
    return list;
}

// A list gives, picture for picture and in its order, the records that
// naming the same files on the command line gives; a missing picture is
// said and the rest go on, either way the names end.
TEST_F(Stream, AListGivesTheRecordsOfTheSameFilesNamed)
{
    makePictures(4);
    const std::vector<std::string> names = {pictures[2], pictures[0], "pictures/missing.png",
                                            pictures[3], pictures[0], pictures[1]};
    std::string named;
    for (const std::string& name : names) {
        named += " " + name;
    }
    const Outcome expected = tool("encode --max-length 120 --json" + named);
    ASSERT_EQ(expected.status, 1) << expected.err;
    ASSERT_EQ(linesOf(expected.out).size(), names.size()) << expected.out;
    const auto [faults, totals] = faultsAndTotals(expected.err);
    ASSERT_EQ(totals, "picturetext: 6 pictures: 5 written, 1 failed") << expected.err;

    struct Case {
        const char* name;
        std::string options;
        std::string list;
    };
    const Case cases[] = {
        {"lines", "", joined(names, '\n')},
        {"last line unended, blank lines", "",
         std::string(1, '\n') + joined(names, '\n') + '\n' + names[0]},
        {"NUL-separated", " -0", joined(names, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome list =
            tool("encode --max-length 120 --json --files-from -" + c.options, c.list);
        EXPECT_EQ(list.status, 1);
        std::string wanted = expected.out;
        std::string wantedTotals = totals;
        if (c.list.back() != '\n' && c.list.back() != '\0') {
            wanted += linesOf(expected.out)[0] + "\n";
            wantedTotals = "picturetext: 7 pictures: 6 written, 1 failed";
        }
        EXPECT_EQ(list.out, wanted);
        EXPECT_EQ(faultsAndTotals(list.err), std::pair(faults, wantedTotals));
    }

    // The same list from a file; a NUL inside a line is no path.
    spill(folder / "list", joined(names, '\n'));
    EXPECT_EQ(tool("encode --max-length 120 --json --files-from list").out, expected.out);
    const Outcome nul = tool("encode --json --files-from -", pictures[0] + '\0' + "tail\n");
    EXPECT_EQ(nul.status, 1);
    EXPECT_EQ(nul.out, "{\"file\":\"\",\"error\":\"entry 1 of the list holds a NUL byte, which "
                       "no path can (-0 reads such lists)\",\"fault\":\"bad_list_entry\"}\n");
    EXPECT_EQ(nul.err.find("picturetext: entry 1 of the list holds a NUL byte"), 0u) << nul.err;
}

// Each record is written once its picture is done, while the list is still
// open: a queue's worker can wait on the list for ever.
TEST_F(Stream, RecordsComeBeforeTheListEnds)
{
    makePictures(1);
    const Outcome run = this->run(
        "mkfifo list && { '" + std::string(PICTURETEXT) +
        "' encode --max-length 120 --json --files-from list >records & } && exec 3>list && "
        "echo " +
        pictures[0] +
        " >&3 && for i in $(seq 600); do [ -s records ] && break; sleep 0.1; done && "
        "cp records seen && exec 3>&- && wait");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> seen = linesOf(slurp(folder / "seen"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("{\"file\":\"" + pictures[0] + "\",\"text\":", 0), 0u) << seen[0];
}

// However long the list, the run holds a few pictures at a time: a list of
// 200,000 names takes no more memory than one of 2,000. (The names are of
// missing files, which fail at once, so that the run is short; every one is
// still read, queued, tried and said.)
TEST_F(Stream, MemoryStaysFlatOverALongList)
{
    if (underAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer holds freed memory back, so the peak grows with the list";
    }
    const std::string padding(100, 'x');
    for (const int count : {2'000, 200'000}) {
        std::ofstream list(folder / ("list" + std::to_string(count)));
        for (int i = 0; i < count; ++i) {
            list << "missing/" << padding << i << ".png\n";
        }
    }
    const auto peak = [&](int count) {
        const std::string name = std::to_string(count);
        return peakKilobytes("cd '" + folder.string() + "' && '" + PICTURETEXT +
                             "' encode --json --files-from list" + name + " >out" + name +
                             " 2>err" + name);
    };
    const long few = peak(2'000);
    const long many = peak(200'000);
    ASSERT_GT(few, 0);
    const std::vector<std::string> said = linesOf(slurp(folder / "err200000"));
    ASSERT_EQ(said.size(), 200'001u);
    EXPECT_EQ(said[199'999], "picturetext: cannot open 'missing/" + padding +
                                 "199999.png': No such file or directory");
    EXPECT_EQ(said.back().rfind("picturetext: 200000 pictures: 0 written, 200000 failed, ", 0), 0u)
        << said.back();
    // Holding every name alone would take over 20 MB more.
    constexpr long slack = 8 * 1024L;
    EXPECT_LT(many, few + slack) << few << " kB for 2,000 names, " << many << " kB for 200,000";
}

// --skip-done leaves a picture whose text is there and newer than it; a
// picture changed since, or without its text, is encoded again. Files
// named on the command line are judged the same way.
TEST_F(Stream, SkipDoneLeavesWhatIsDone)
{
    makePictures(3);
    const std::string list = joined(pictures, '\n');
    ASSERT_EQ(tool("encode --max-length 40 --out-dir texts --files-from -", list).status, 0);
    const auto texts = filesIn(folder / "texts");
    ASSERT_EQ(texts.size(), 3u);

    fs::remove(folder / "texts/p1.txt");
    spill(folder / "texts/p2.txt", "stale\n");
    const auto later = fs::last_write_time(folder / "texts/p2.txt") + std::chrono::seconds(5);
    fs::last_write_time(folder / pictures[2], later);
    const std::string records = "{\"file\":\"" + pictures[0] + "\",\"skipped\":true}\n";

    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "--files-from" : "named");
        const Outcome again =
            streamed ? tool("encode --max-length 40 --json --skip-done --out-dir texts "
                            "--files-from -",
                            list)
                     : tool("encode --max-length 40 --json --skip-done --out-dir texts " +
                            pictures[0] + " " + pictures[1] + " " + pictures[2]);
        EXPECT_EQ(again.status, 0) << again.err;
        const std::vector<std::string> lines = linesOf(again.out);
        ASSERT_EQ(lines.size(), 3u) << again.out;
        EXPECT_EQ(lines[0] + "\n", records);
        EXPECT_EQ(filesIn(folder / "texts"), texts);
        if (streamed) {
            // What the first pass wrote is now newer than every picture.
            EXPECT_EQ(lines[1].find("skipped"), std::string::npos) << lines[1];
            EXPECT_EQ(lines[2].find("skipped"), std::string::npos) << lines[2];
            fs::remove(folder / "texts/p1.txt");
            fs::last_write_time(folder / pictures[2], fs::last_write_time(folder / "texts/p2.txt") +
                                                          std::chrono::seconds(5));
        }
    }
}

// A run stopped midway by SIGINT, SIGTERM or SIGKILL leaves every text it
// wrote whole, and a second run with --skip-done finishes the rest: the
// texts are then, byte for byte, those of a run never stopped.
TEST_F(Stream, AStoppedRunFinishesWhenRunAgain)
{
    makePictures(24);
    const std::string list = joined(pictures, '\n');
    ASSERT_EQ(tool("encode --max-length 120 --out-dir clean --files-from -", list).status, 0);
    const auto clean = filesIn(folder / "clean");
    ASSERT_EQ(clean.size(), pictures.size());

    const std::pair<const char*, int> signals[] = {
        {"INT", SIGINT}, {"TERM", SIGTERM}, {"KILL", SIGKILL}};
    for (const auto& [name, number] : signals) {
        SCOPED_TRACE(name);
        const std::string out = std::string("texts-") + name;
        // Stopped once a few texts are written, while the list is still
        // open and only its first third given.
        std::string command = "rm -f list && mkfifo list && { env --default-signal=INT '";
        command += PICTURETEXT;
        command += "' encode --max-length 120 --out-dir " + out;
        command += " --files-from list & } && exec 3>list && head -n 8 stdin >&3 && "
                   "for i in $(seq 600); do [ $(ls ";
        command += out;
        command += " 2>/dev/null | wc -l) -ge 3 ] && break; sleep 0.05; done; kill -";
        command += name;
        command += " $!; wait $!; echo $? >status; exec 3>&-";
        const Outcome stopped = run(command, list);
        EXPECT_EQ(slurp(folder / "status"), std::to_string(128 + number) + "\n") << stopped.err;
        const auto partial = filesIn(folder / out);
        size_t whole = 0;
        for (const auto& [file, bytes] : partial) {
            if (!file.starts_with(".picturetext-")) {
                EXPECT_EQ(bytes, clean.at(file)) << file;
                ++whole;
            } else {
                // Only SIGKILL, which no process can catch, may leave its
                // temporary file behind; never under a text's name.
                EXPECT_EQ(number, SIGKILL) << file;
            }
        }
        EXPECT_GE(whole, 3u);
        EXPECT_LT(whole, pictures.size());

        const Outcome rest =
            tool("encode --max-length 120 --json --skip-done --out-dir " + out + " --files-from -",
                 list);
        EXPECT_EQ(rest.status, 0) << rest.err;
        const std::vector<std::string> records = linesOf(rest.out);
        EXPECT_EQ(records.size(), pictures.size());
        const auto skipped = size_t(std::count_if(records.begin(), records.end(), [](auto& r) {
            return r.find("\"skipped\":true") != std::string::npos;
        }));
        EXPECT_EQ(skipped, whole);
        auto finished = filesIn(folder / out);
        std::erase_if(finished, [](const auto& f) { return f.first.starts_with(".picturetext-"); });
        EXPECT_EQ(finished, clean);
    }
}

// What a list's text must not replace: another picture's text from the
// same run (the first is written, the second said and left, as no list is
// held whole to see it ahead), or the picture itself (a text is an input
// too).
TEST_F(Stream, AListsTextsReplaceNoneOfTheRun)
{
    makePictures(1, "a");
    makePictures(1, "b");
    const std::string first = tool("encode --max-length 40 a/p0.png").out;
    fs::create_directory(folder / "texts");
    spill(folder / "texts/own.txt", first);
    const Outcome run = tool("encode --max-length 40 --out-dir texts --files-from - --json",
                             joined(pictures, '\n') + "texts/own.txt\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(faultsAndTotals(run.err),
              std::pair(std::string("picturetext: 'b/p0.png': an earlier picture in the list "
                                    "wrote 'texts/p0.txt' in this run; not replacing it\n"
                                    "picturetext: 'texts/own.txt': not encoded: writing to "
                                    "'texts/own.txt' would replace the input 'texts/own.txt'\n"),
                        std::string("picturetext: 3 pictures: 1 written, 2 failed")));
    const std::vector<std::string> records = linesOf(run.out);
    ASSERT_EQ(records.size(), 3u) << run.out;
    EXPECT_NE(records[1].find("\"fault\":\"output_taken\""), std::string::npos) << records[1];
    EXPECT_NE(records[2].find("\"fault\":\"would_replace_input\""), std::string::npos)
        << records[2];
    EXPECT_EQ(slurp(folder / "texts/p0.txt"), first);
    EXPECT_EQ(slurp(folder / "texts/own.txt"), first);
}

// Raw pixels of every channel count give the text their PNG gives.
TEST_F(Stream, RawPixelsGiveTheTextOfTheirPng)
{
    constexpr int width = 45;
    constexpr int height = 30;
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        std::string raw;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char samples[] = {
                    static_cast<unsigned char>(x * 5), static_cast<unsigned char>(y * 8),
                    static_cast<unsigned char>((x * y) % 256),
                    static_cast<unsigned char>(x < 10 ? 0 : 40 + 7 * y)};
                const bool grey = channels <= 2;
                raw += char(samples[0]);
                for (int c = 1; c < channels; ++c) {
                    raw += char(samples[grey ? 3 : c]);
                }
            }
        }
        VipsImage* image = vips_image_new_from_memory_copy(raw.data(), raw.size(), width, height,
                                                           channels, VIPS_FORMAT_UCHAR);
        ASSERT_NE(image, nullptr);
        image->Type = channels <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
        void* buffer = nullptr;
        size_t length = 0;
        ASSERT_EQ(vips_pngsave_buffer(image, &buffer, &length, nullptr), 0) << vips_error_buffer();
        g_object_unref(image);
        spill(folder / "picture.png", std::string(static_cast<const char*>(buffer), length));
        g_free(buffer);
        spill(folder / "picture.raw", raw);

        const std::string shape = "45x30x" + std::to_string(channels);
        for (const char* options : {" --max-length 80", " --stats --background white"}) {
            SCOPED_TRACE(options);
            const Outcome png = tool(std::string("encode") + options + " picture.png");
            ASSERT_EQ(png.status, 0) << png.err;
            const Outcome fromInput = tool("encode --raw " + shape + options, raw);
            EXPECT_EQ(fromInput.status, 0) << fromInput.err;
            EXPECT_EQ(fromInput.out, png.out);
            EXPECT_EQ(fromInput.err, png.err);
            EXPECT_EQ(tool("encode --raw=" + shape + options + " picture.raw").out, png.out);
        }
        // The record, size and all, but for the file's name.
        const std::string record = tool("encode --json picture.png").out;
        EXPECT_NE(record.find(",\"width\":45,\"height\":30}"), std::string::npos) << record;
        EXPECT_EQ(tool("encode --json --raw " + shape + " picture.raw").out,
                  std::regex_replace(record, std::regex("picture.png"), "picture.raw"));
    }
}

TEST_F(Stream, Refused)
{
    struct Case {
        const char* arguments;
        std::string input;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"encode --raw 4x4x3", std::string(47, 'a'), 1,
         "raw pixels of 4 x 4 x 3 are 48 bytes, not 47"},
        {"encode --raw 4x4x3", std::string(49, 'a'), 1,
         "raw pixels of 4 x 4 x 3 are 48 bytes, not 49"},
        {"encode --raw 4x4", "", 2, "--raw takes WIDTHxHEIGHTxCHANNELS"},
        {"encode --raw 4x4x5", "", 2, "--raw takes WIDTHxHEIGHTxCHANNELS"},
        {"encode --raw 0x4x3", "", 2, "--raw takes WIDTHxHEIGHTxCHANNELS"},
        {"encode --raw 4x-4x3", "", 2, "--raw takes WIDTHxHEIGHTxCHANNELS"},
        {"encode --raw 4x4x3x", "", 2, "--raw takes WIDTHxHEIGHTxCHANNELS"},
        {"encode --raw 99999x99999x4", "", 1, "are more than the 268435456-byte limit"},
        {"encode --raw 4x4x3 --out-dir d", "", 2, "--raw takes one picture"},
        {"encode --raw 4x4x3 --json --files-from -", "", 2, "--raw takes one picture"},
        {"encode --skip-done --json a.png b.png", "", 2, "--skip-done needs --out-dir DIR"},
        {"encode -0 --json a.png b.png", "", 2, "--null tells how --files-from's names end"},
        {"encode --files-from - a.png", "", 2, "--files-from takes the pictures from its list"},
        {"encode --files-from -", "", 2, "--files-from needs --out-dir DIR or --json"},
        {"encode --files-from - --json -o x", "", 2, "--preview and -o take one picture"},
        {"encode --files-from nowhere --json", "", 1, "cannot open the list 'nowhere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = tool(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
