// The encoder's quality pinned cell by cell: pictures x budgets x efforts,
// each with the text the search chose and its PSNR, kept in
// tests/data/quality_table.txt. Every other test of the search checks that
// a text fits and decodes; only this one notices a search that still works
// but finds worse pictures (a tenth of a dB, or any change at all, fails a
// cell, which prints the PSNR it got against the table's).
//
// When a change is meant to alter texts, regenerate the table and commit it
// with the change, its figures showing what the change gained or lost:
//
//     make quality-table
//
// which runs `quality_table_test --update` from the build. Built without
// optimisation (the sanitizers' build) the test checks the fastest effort
// only, as the default effort there takes minutes; the table always holds
// every cell.
#include "search.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace picturetext;

namespace {

const std::filesystem::path tableFile = QUALITY_TABLE;
const std::filesystem::path dataDir = TEST_DATA;

// A picture checked in as raw 32 x 32 RGB, row by row.
PictureStore rawPicture(const std::string& file)
{
    const std::string bytes = slurp(dataDir / file);
    if (bytes.size() != size_t{PictureModel::pixelCount} * PictureModel::channelCount) {
        ADD_FAILURE() << file << " is not a raw 32 x 32 RGB picture";
        return PictureStore{};
    }
    return PictureModel::pictureOf(reinterpret_cast<const unsigned char*>(bytes.data()));
}

// An icon and a photo as they come, a smooth gradient of 1,024 colours and
// noise: the kinds of picture whose losses differ.
const std::vector<NamedPicture>& tablePictures()
{
    static const std::vector<NamedPicture> all = {
        {"icon", rawPicture("tango-internet-web-browser.rgb")},
        {"photo", rawPicture("aitzgorri.rgb")},
        {"gradient", gradientPicture()},
        {"noise", noise(4, 1024)},
    };
    return all;
}

constexpr size_t budgets[] = {32, 64, 160, 310};
// The fastest effort and the default, which every caller gets unasked.
constexpr int32_t efforts[] = {1, Search::defaultEffort};
// How many of them are checked: without optimisation, as under the
// sanitizers, the default effort's cells would take minutes.
#ifdef __OPTIMIZE__
constexpr size_t checkedEfforts = std::size(efforts);
#else
constexpr size_t checkedEfforts = 1;
#endif

struct Cell {
    std::string picture;
    size_t budget;
    int32_t effort;
    bool operator<(const Cell& other) const
    {
        return std::tie(picture, budget, effort) <
               std::tie(other.picture, other.budget, other.effort);
    }
};

struct Entry {
    double psnr;
    std::string text;
};

// A text's characters run from space to DEL: the table writes it between
// quotes, with a backslash before a quote or backslash and DEL as \x7F, so
// that the line stays printable and its ends visible.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\x7F') {
            out += "\\x7F";
        } else {
            out += c;
        }
    }
    return out;
}

// The text back from its escaped form; false when the form is broken.
bool unescaped(const std::string& form, std::string& text)
{
    text.clear();
    for (size_t at = 0; at < form.size(); ++at) {
        if (form[at] != '\\') {
            text += form[at];
        } else if (form.compare(at, 4, "\\x7F") == 0) {
            text += '\x7F';
            at += 3;
        } else if (at + 1 < form.size() && (form[at + 1] == '"' || form[at + 1] == '\\')) {
            text += form[++at];
        } else {
            return false;
        }
    }
    return true;
}

// Lines of `picture budget effort psnr "text"`; # starts a comment.
std::map<Cell, Entry> readTable()
{
    std::map<Cell, Entry> table;
    std::ifstream file(tableFile);
    std::string line;
    for (int32_t number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Cell cell;
        Entry entry;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (!(fields >> cell.picture >> cell.budget >> cell.effort >> entry.psnr) ||
            open == std::string::npos || close <= open ||
            !unescaped(line.substr(open + 1, close - open - 1), entry.text)) {
            ADD_FAILURE() << tableFile.string() << ":" << number << ": not a cell: " << line;
            continue;
        }
        table[cell] = entry;
    }
    return table;
}

std::string psnrText(double psnr)
{
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.3f", psnr);
    return figure;
}

void writeTable()
{
    std::ofstream file(tableFile);
    file << "# Written by `make quality-table`: picture budget effort PSNR \"text\".\n";
    for (const NamedPicture& named : tablePictures()) {
        for (const size_t budget : budgets) {
            for (const int32_t effort : efforts) {
                const Search::Encoding encoding =
                    Search::encodeWithin(named.picture, budget, effort);
                file << named.name << ' ' << budget << ' ' << effort << ' '
                     << psnrText(Search::psnr(encoding.squaredError)) << " \""
                     << escaped(encoding.text) << "\"\n";
            }
        }
    }
}

TEST(QualityTable, EveryCellGivesItsText)
{
    const std::map<Cell, Entry> table = readTable();
    for (const NamedPicture& named : tablePictures()) {
        for (const size_t budget : budgets) {
            for (const int32_t effort : std::span(efforts).first(checkedEfforts)) {
                const std::string where = named.name + " within " + std::to_string(budget) +
                                          " at effort " + std::to_string(effort);
                const auto found = table.find({named.name, budget, effort});
                if (found == table.end()) {
                    ADD_FAILURE() << where << ": not in " << tableFile.string();
                    continue;
                }
                const Entry& expected = found->second;
                // The table's figure is its text's: a hand-edited table fails.
                PictureStore decoded;
                const PictureModel::TextCheck check = PictureModel::decodeCheckedText(
                    expected.text.data(), expected.text.size(), decoded);
                EXPECT_EQ(check.fault, PictureModel::TextFault::none) << where;
                EXPECT_EQ(psnrText(Search::psnr(squaredError(named.picture, decoded))),
                          psnrText(expected.psnr))
                    << where << ": the table's PSNR is not its text's";

                const Search::Encoding encoding =
                    Search::encodeWithin(named.picture, budget, effort);
                const double psnr = Search::psnr(encoding.squaredError);
                EXPECT_EQ(encoding.text, expected.text)
                    << where << ": " << psnrText(psnr) << " dB against the table's "
                    << psnrText(expected.psnr) << " dB (" << (psnr >= expected.psnr ? "+" : "")
                    << psnrText(psnr - expected.psnr) << " dB)";
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--update") {
        writeTable();
        std::printf("wrote %s\n", tableFile.string().c_str());
        return 0;
    }
    return RUN_ALL_TESTS();
}
