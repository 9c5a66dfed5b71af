/*
 * Builds the --help text from the tables of commands and options, and writes it or the version
 * before ending the process. Each option carries a mask of the commands that take it. Options with
 * equal masks are listed together, under the command itself when the mask is that command's alone,
 * or else under a heading naming the commands that share them.
 */
#include "help.h"
#include "faults.h"
#include "options.h"
#include "output_file.h"
#include "picturetext/picturetext.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace picturetext::cli {

namespace {

constexpr char about[] =
    "Converts between pictures and the texts that the picture program carries. FILE is read, "
    "or standard input when FILE is absent or '-'. A picture is anything libvips reads (PNG, "
    "JPEG, WebP, GIF, TIFF, SVG, PPM, ...), fitted to 32 x 32, or a listing as the picture "
    "program prints it, or a text: as it stands, or else as the C string literals --cxx "
    "writes.";

constexpr char epilogue[] =
    "An option's value may follow it or be joined to it: --scale=4. Files are replaced whole, "
    "keeping their mode; devices and FIFOs are written in place. Exit status: 0 on success, 1 "
    "on bad input or a failed write, 2 on misuse.";

// `words` wrapped to lines of at most 79 columns, every line but the first
// indented to `indent`.
std::string wrapped(std::string_view words, size_t indent, size_t column)
{
    constexpr size_t width = 79;
    std::string out;
    while (!words.empty()) {
        const size_t room = width - column;
        size_t cut = words.size();
        if (cut > room) {
            // A space at index `room` itself may be the break, as it is not printed: at column 23
            // the room is 56, and a line of 56 characters ends exactly at column 79.
            cut = words.rfind(' ', room);
            cut = cut == words.npos || cut == 0 ? words.find(' ') : cut;
        }
        out += words.substr(0, cut);
        // The space at the break is dropped with the line. On the last line `cut` is the whole
        // size, and one more would run past the end.
        words.remove_prefix(std::min(cut + 1, words.size()));
        if (!words.empty()) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        }
    }
    return out + "\n";
}

// A line of help: `name` in a column of its own, then `help` beside it.
std::string helpLine(size_t depth, const std::string& name, std::string_view help)
{
    constexpr size_t helpColumn = 23;
    std::string text = std::string(depth, ' ') + name;
    // A name too long for its column puts the help on a line of its own.
    const size_t end = text.size() + 1 < helpColumn ? text.size() : text.size() + 1 + helpColumn;
    if (end > text.size()) {
        text += '\n';
    }
    // With 21 characters, the text is padded to 23 and the help follows on the same line. With 22,
    // `end` is 22 + 1 + 23 = 46, so the newline is followed by 23 blanks.
    text.resize(std::max(end, helpColumn), ' ');
    return text + wrapped(help, helpColumn, helpColumn);
}

std::string usage()
{
    std::string text;
    for (const CommandEntry& entry : commands) {
        text += (text.empty() ? "usage: picturetext " : "       picturetext ") +
                std::string(entry.name) + " [options] " + entry.operands + "\n";
    }
    return text + "       picturetext --help | --version\n";
}

// The commands that share `commands`: "encode and png".
std::string commandNames(unsigned mask)
{
    std::string names;
    int left = std::popcount(mask);
    for (const CommandEntry& entry : commands) {
        if ((mask & entry.command) != 0) {
            // `left` counts the names still to come: for three commands it falls to 2, 1 and 0,
            // giving "a, b and c". This relies on each bit of the mask having its entry in the
            // table.
            names += std::string(entry.name) + (--left > 1 ? ", " : left == 1 ? " and " : "");
        }
    }
    return names;
}

std::string optionHelp(unsigned mask)
{
    std::string text;
    for (const Option& option : options) {
        // Equality, not overlap: an option that several commands share is left out of each one's
        // own list.
        if (option.commands == mask) {
            std::string names(option.name);
            if (!option.shortName.empty()) {
                names.insert(0, std::string(option.shortName) + ", ");
            }
            if (option.value != nullptr) {
                names += std::string(" ") + option.value;
            }
            text += helpLine(4, names, option.help);
        }
    }
    return text;
}

// Each command with the options only it takes, then the options that
// several share, grouped by who shares them.
std::string help()
{
    std::string text = usage() + "\n" + wrapped(about, 0, 0) + "\n";
    for (const CommandEntry& entry : commands) {
        text += helpLine(2, std::string(entry.name), entry.help) + optionHelp(entry.command);
    }
    std::vector<unsigned> shared;
    for (const Option& option : options) {
        if (std::popcount(option.commands) > 1 &&
            std::find(shared.begin(), shared.end(), option.commands) == shared.end()) {
            // Remembering the mask prints each group once, placed where its first option stands in
            // the table.
            shared.push_back(option.commands);
            text += "  " + commandNames(option.commands) + ":\n" + optionHelp(option.commands);
        }
    }
    return text + "\n" + wrapped(epilogue, 0, 0);
}

} // namespace

[[noreturn]] void showHelp()
{
    // A failed write ends the process here with status 1, so the exit with 0 is reached only once
    // the help is written.
    failOn(writeStandardOutput(help()));
    std::exit(0);
}

[[noreturn]] void showVersion()
{
    failOn(writeStandardOutput(std::string("picturetext ") + picturetext_version() + "\n"));
    std::exit(0);
}

} // namespace picturetext::cli
