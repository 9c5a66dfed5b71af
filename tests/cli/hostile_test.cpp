// Hostile pictures through the built picturetext: each is refused in one
// line naming the file and what it exceeds, in bounded memory, leaving
// nothing behind; vectors declared huge still load.
#include "picture_io.h"
#include "picture_text.h"
#include "run_in_folder.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace picturetext;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr char addressLimit[] = "";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr char addressLimit[] = "";
#else
constexpr char addressLimit[] = "ulimit -v 4000000 && ";
#endif
#else
constexpr char addressLimit[] = "ulimit -v 4000000 && ";
#endif

namespace fs = std::filesystem;

std::string saved(VipsImage* image, const char* suffix)
{
    void* buffer = nullptr;
    size_t length = 0;
    EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr), 0)
        << vips_error_buffer();
    g_object_unref(image);
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

// A small picture of some noise in `suffix`'s form.
std::string small(const char* suffix, int side = 48)
{
    VipsImage* noise = nullptr;
    VipsImage* bytes = nullptr;
    EXPECT_EQ(vips_gaussnoise(&noise, side, side, "mean", 128.0, "sigma", 40.0, nullptr), 0);
    EXPECT_EQ(vips_cast_uchar(noise, &bytes, nullptr), 0);
    g_object_unref(noise);
    VipsImage* rgb = nullptr;
    EXPECT_EQ(vips_bandjoin_const1(bytes, &rgb, 0, nullptr), 0);
    g_object_unref(bytes);
    VipsImage* three = nullptr;
    EXPECT_EQ(vips_bandjoin_const1(rgb, &three, 255, nullptr), 0);
    g_object_unref(rgb);
    three->Type = VIPS_INTERPRETATION_sRGB;
    return saved(three, suffix);
}

// A PNG whose header claims width x height.
std::string pngClaiming(uint32_t width, uint32_t height)
{
    return withDimensions(small(".png"), width, height);
}

// A GIF whose screen and first frame claim side x side.
std::string gifClaiming(uint16_t side)
{
    std::string gif = small(".gif");
    const auto at = [&](size_t i) { return static_cast<unsigned char>(gif[i]); };
    constexpr unsigned char extension = 0x21, hasPalette = 0x80;
    size_t frame = 13 + (at(10) & hasPalette ? size_t(3) << ((at(10) & 7) + 1) : 0);
    while (at(frame) == extension) { // its label, then blocks up to an empty one
        for (frame += 2; at(frame) != 0; frame += at(frame) + size_t(1)) {
        }
        ++frame;
    }
    for (const size_t size : {size_t(6), frame + 5}) {
        gif[size] = gif[size + 2] = char(side & 0xFF);
        gif[size + 1] = gif[size + 3] = char(side >> 8);
    }
    return gif;
}

// A progressive JPEG with its last scan repeated `times` more: libjpeg
// decodes every scan over the whole picture.
std::string jpegRepeatingScans(int times)
{
    const std::string jpeg = small(".jpg[interlace]");
    const size_t last = jpeg.rfind("\xFF\xDA");
    const size_t end = jpeg.rfind("\xFF\xD9");
    std::string repeated = jpeg.substr(0, end);
    for (int i = 0; i < times; ++i) {
        repeated += jpeg.substr(last, end - last);
    }
    return repeated + "\xFF\xD9";
}

std::string base64(const std::string& bytes)
{
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = encoded;
    g_free(encoded);
    return text;
}

std::string svg(const std::string& size, const std::string& body)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
           size + ">" + body + "</svg>";
}

// Every byte as %XX, as a data URL without base64 may carry it.
std::string percentEncoded(const std::string& bytes)
{
    std::string encoded;
    for (const unsigned char c : bytes) {
        constexpr char digits[] = "0123456789ABCDEF";
        encoded += {'%', digits[c >> 4], digits[c & 15]};
    }
    return encoded;
}

// An SVG that embeds a picture as `url`, after a `doctype` of its own.
std::string svgWithImage(const std::string& url, const std::string& doctype = "")
{
    return doctype + svg("width='100' height='100'",
                         "<image width='100' height='100' xlink:href='" + url + "'/>");
}

std::string svgEmbedding(const std::string& picture)
{
    return svgWithImage("data:image/png;base64," + base64(picture));
}

std::string repeated(const std::string& piece, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += piece;
    }
    return all;
}

// Within every cap, yet hours to draw: ten thousand copies, through nested
// <use>s, of a square of turbulence.
std::string svgRepeatingTurbulence()
{
    std::string body = "<defs><filter id='f'><feTurbulence baseFrequency='0.05' "
                       "numOctaves='200'/></filter><rect id='a0' width='64' height='64' "
                       "filter='url(#f)'/>";
    for (int level = 1; level <= 4; ++level) {
        body += "<g id='a" + std::to_string(level) + "'>";
        body += repeated("<use xlink:href='#a" + std::to_string(level - 1) + "'/>", 10) + "</g>";
    }
    return svg("width='64' height='64'", body + "</defs><use xlink:href='#a4'/>");
}

std::string svgText(const std::string& text)
{
    return svg("width='64' height='64'", "<text y='32'>" + text + "</text>");
}

class Hostile : public InFolder {
protected:
    Hostile() : InFolder("hostile") {}
    static void SetUpTestSuite() { ASSERT_EQ(startImages("hostile_test"), ""); }

    struct Outcome {
        int status;
        std::string out;
        std::string err;
        bool leftSomething; // anything in the folder but `kept`
    };

    fs::path work() const { return folder / "work"; }

    // Runs shell `command` in work(), which is also its TMPDIR, with 4 GB of
    // address space at most; its output and errors go beside work(). The
    // timeout only keeps a hung run from hanging the tests. AddressSanitizer
    // reserves terabytes of address space for its shadow, so a build with it
    // runs without the cap and leaves memory to the sanitizer.
    Outcome run(const std::string& command, const std::set<std::string>& kept)
    {
        const std::string line = "cd '" + work().string() + "' && " + addressLimit +
                                 "export TMPDIR=. && { " + command + "; } >../out 2>../err";
        const int status = std::system(line.c_str());
        Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder / "out"),
                        slurp(folder / "err"), false};
        for (const auto& entry : fs::directory_iterator(work())) {
            outcome.leftSomething |= !kept.contains(entry.path().filename());
        }
        return outcome;
    }

    static std::string tool(const std::string& arguments)
    {
        return std::string("timeout 60 '") + PICTURETEXT + "' " + arguments;
    }

    // `picturetext encode NAME` on `bytes`, alone in work().
    Outcome encode(const std::string& name, const std::string& bytes)
    {
        fs::remove_all(work());
        fs::create_directories(work());
        std::ofstream(work() / name, std::ios::binary) << bytes;
        return run(tool("encode '" + name + "'"), {name});
    }
};

TEST_F(Hostile, RefusedInOneLineNamingTheFileAndTheCap)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"tiny.ppm", "P3\n16384 16384\n255\n",
         "805306368 bytes decoded is more than the 800000000"},
        {"turbulence.svg",
         svg("width='229' height='229'",
             "<filter id='f'><feTurbulence baseFrequency='0.05' numOctaves='1000000000'/>"
             "</filter><rect width='229' height='229' filter='url(#f)'/>"),
         "a turbulence of 1000000000 octaves is more than the 255 allowed"},
        {"repeats.svg", svgRepeatingTurbulence(),
         "reading took more than 10 seconds (--time-limit)"},
        // The renderer lays out a run of text in time that grows with the
        // square of its length.
        {"long-text.svg", svgText(std::string(8000, 'W')),
         "a run of 8000 characters of text is more than the 1000 allowed"},
        {"text-by-entity.svg",
         "<!DOCTYPE svg [<!ENTITY a '" + std::string(100, 'W') + "'><!ENTITY b '" +
             repeated("&a;", 100) + "'>]>" + svgText("&b;&b;"),
         "a run of 20000 characters of text is more than the 1000 allowed"},
        {"much-text.svg", svgText(repeated("<tspan>" + std::string(1000, 'W') + "</tspan>", 11)),
         "11000 characters of text is more than the 10000 allowed"},
        {"scans.jpg", jpegRepeatingScans(9999), "10009 scans is more than the 1000 allowed"},
        {"huge.gif", gifClaiming(16384), "1073741824 bytes decoded is more than the 800000000"},
        {"wide.png", pngClaiming(8388608, 32),
         "rows of 8388608 pixels are longer than the 65536 allowed"},
        {"embeds-20000.svg", svgEmbedding(pngClaiming(20000, 20000)),
         "an embedded picture: 20000 x 20000 pixels is more than the 268435456 allowed"},
        {"embeds-30000.svg", svgEmbedding(pngClaiming(30000, 30000)),
         "an embedded picture: 30000 x 30000 pixels is more than the 268435456 allowed"},
        // The renderer reads the URL with entities and character
        // references expanded, the scheme in any case, and without base64.
        {"embeds-by-reference.svg",
         svgWithImage("&#100;ata:image/png&#59;base64," + base64(pngClaiming(20000, 20000))),
         "an embedded picture: 20000 x 20000 pixels is more than the 268435456 allowed"},
        {"embeds-by-entity.svg",
         svgWithImage("&d;ta:image/png;base64," + base64(pngClaiming(20000, 20000)),
                      "<!DOCTYPE svg [<!ENTITY d 'da'>]>"),
         "an embedded picture: 20000 x 20000 pixels is more than the 268435456 allowed"},
        {"embeds-in-capitals.svg",
         svgWithImage("DATA:image/png;BASE64," + base64(pngClaiming(20000, 20000))),
         "an embedded picture: 20000 x 20000 pixels is more than the 268435456 allowed"},
        {"embeds-percent-encoded.svg",
         svgWithImage("data:image/png," + percentEncoded(pngClaiming(20000, 20000))),
         "an embedded picture: 20000 x 20000 pixels is more than the 268435456 allowed"},
        {"short.ppm", "P3\n2 2\n255\n255 0 0\n", "ends early: 3 of 12 samples"},
        {"short.pgm", "P2 2 2 255 1 2 3", "ends early: 3 of 4 samples"},
        {"short.pbm", "P1 3 2 01010", "ends early: 5 of 6 samples"},
        {"short-binary.ppm", "P6 2 2 255\n" + std::string(5, 'x'), "ends early: 5 of 12 bytes"},
        {"short-wide.pgm", "P5 4 1 65535\n" + std::string(7, 'x'), "ends early: 7 of 8 bytes"},
        {"short.pfm", "PF\n2 2\n-1.0\n" + std::string(47, 'x'), "ends early: 47 of 48 bytes"},
        {"empty.ppm", "P3 0 0\n255\n", "0 x 0 pixels is no picture"},
        {"flat.ppm", "P6 32 0\n255\n", "32 x 0 pixels is no picture"},
        {"empty.png", small(".png").substr(0, 8), "cannot read picture"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Outcome run = encode(each.name, each.bytes);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(std::string("picturetext: '") + each.name + "': ", 0), 0u)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(each.says), std::string::npos) << run.err;
        EXPECT_FALSE(run.leftSomething);
    }
}

// A decoder that cannot be stopped, among pictures read at once, still ends
// the whole run at the time limit, in one line naming its file; the
// pictures already done are written first.
TEST_F(Hostile, TheTimeLimitHoldsForPicturesReadAtOnce)
{
    fs::remove_all(work());
    fs::create_directories(work());
    const std::string slow = svgRepeatingTurbulence();
    const std::set<std::string> names = {"a.png", "b.png", "c.svg"};
    std::ofstream(work() / "a.png", std::ios::binary) << small(".png");
    std::ofstream(work() / "b.png", std::ios::binary) << small(".png", 40);
    std::ofstream(work() / "c.svg", std::ios::binary) << slow;
    const Outcome run =
        this->run(tool("encode --json --threads 1 --time-limit 1 a.png b.png c.svg"), names);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "picturetext: 'c.svg': reading took more than 1 seconds (--time-limit)\n");
    EXPECT_FALSE(run.leftSomething);
}

// In a smaller address space the cap on decoded bytes shrinks with it: a
// picture within the usual caps that would not fit is refused, where a
// failed allocation would end the process.
TEST_F(Hostile, ASmallAddressSpaceLowersTheCap)
{
    if (std::string_view(addressLimit).empty()) {
        GTEST_SKIP() << "the sanitizer's shadow needs the address space";
    }
    fs::create_directories(work());
    std::ofstream(work() / "big.gif", std::ios::binary) << gifClaiming(12000);
    // ulimit -v counts kilobytes: 1000000 of them allow a quarter of 1024000000 bytes.
    const Outcome run = this->run("ulimit -v 1000000 && " + tool("encode big.gif"), {"big.gif"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "picturetext: 'big.gif': cannot read picture: 576000000 bytes decoded is "
                       "more than the 256000000 allowed in this address space (ulimit -v)\n");
    EXPECT_FALSE(run.leftSomething);
}

// A vector is drawn at the size it is fitted to, whatever size it declares,
// and nothing is said about it.
TEST_F(Hostile, HugeVectorsLoadQuietly)
{
    const std::string square = "<rect width='50%' height='100%' fill='red'/>";
    for (const std::string size : {"width='100000' height='100000'", "width='1e8' height='100'"}) {
        SCOPED_TRACE(size);
        const Outcome run = encode("vector.svg", svg(size, square));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.out.empty());
        EXPECT_FALSE(run.leftSomething);
    }
}

// Names of the process's own descriptors are written as the shell opened
// them; a write past the size limit is a fault, not a death.
TEST_F(Hostile, OutputToDescriptorsAndPastTheSizeLimit)
{
    fs::create_directories(work());
    const std::set<std::string> kept = {"log", "piped", "preview", "text.txt"};
    std::ofstream(work() / "text.txt") << pictureText << "\n";

    Outcome run = this->run("echo before >log && " + tool("png -o /dev/stdout text.txt") +
                                " >>log && " + tool("png -o /dev/fd/1 text.txt") + " | cat >piped",
                            kept);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(slurp(work() / "log").rfind("before\n\x89PNG", 0), 0u);
    EXPECT_EQ(slurp(work() / "piped").rfind("\x89PNG", 0), 0u);
    EXPECT_FALSE(run.leftSomething);

    run = this->run(tool("encode --preview /dev/stderr text.txt 2>preview"), kept);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(pictureText) + "\n");
    EXPECT_EQ(slurp(work() / "preview").rfind("\x89PNG", 0), 0u);

    // A shell's ulimit -f counts kilobytes.
    for (const char* target : {"-o big.png", ""}) {
        SCOPED_TRACE(target);
        std::set<std::string> keptHere = kept;
        keptHere.insert("stdout.png");
        run = this->run("ulimit -f 1 && " +
                            tool(std::string("png --scale 64 ") + target + " text.txt") +
                            " >stdout.png",
                        keptHere);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(run.leftSomething);
    }
}

// Another user may replace no file it could not write with `>`, nor give a
// file to itself by replacing it: one of root's in a folder anyone may
// write (not sticky) is written in place, keeping its owner.
TEST_F(Hostile, OtherUsersCannotReplaceWhatTheyCouldNotWrite)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    fs::create_directories(work());
    fs::permissions(folder, fs::perms::all);
    fs::permissions(work(), fs::perms::all);
    std::ofstream(work() / "text.txt") << pictureText << "\n";
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    const struct {
        const char* name;
        fs::perms mode;
        bool rootOwns;
        bool written;
    } cases[] = {
        {"its own, read-only", fs::perms(0444), false, false},
        {"root's, 0644", fs::perms(0644), true, false},
        {"root's, 0666", fs::perms(0666), true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const fs::path target = work() / "target.png";
        std::ofstream(target) << "old";
        ASSERT_EQ(chown(target.c_str(), each.rootOwns ? 0 : 65534, each.rootOwns ? 0 : 65534), 0);
        fs::permissions(target, each.mode);
        const Outcome run =
            this->run(asNobody + tool("png -o target.png text.txt"), {"text.txt", "target.png"});
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, each.rootOwns ? 0u : 65534u);
        EXPECT_EQ(fs::status(target).permissions(), each.mode);
        EXPECT_FALSE(run.leftSomething);
        if (each.written) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(slurp(target).rfind("\x89PNG", 0), 0u);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "picturetext: cannot write 'target.png': Permission denied\n");
            EXPECT_EQ(slurp(target), "old");
        }
        fs::remove(target);
    }
}

// A name cannot split or colour the one line, and a text with a stray
// byte is faulted at that byte, as decode does.
TEST_F(Hostile, NamesAreEscapedAndStrayBytesNamed)
{
    const std::string text = pictureText;
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"a\nb\x1b[31m.png", "not a picture", "picturetext: 'a\\nb\\x1b[31m.png': "},
        {"back\\slash\t.png", "not a picture", "picturetext: 'back\\\\slash\\t.png': "},
        {"cr.txt", text + "\r\r\n", "character 0x0D at offset 310 is not a digit"},
        {"bom.txt", "\xEF\xBB\xBF" + text + "\n", "character 0xEF at offset 0 is not a digit"},
        {"nul.txt", text.substr(0, 100) + '\0' + text.substr(100) + "\n",
         "character 0x00 at offset 100 is not a digit"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Outcome run = encode(each.name, each.bytes);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(each.says), std::string::npos) << run.err;
    }
}

} // namespace
