/*
 * Turns a command line into an Arguments value, driven by one table of options. parse walks the
 * words after the command, finds each option in optionTable, checks that the command takes it and
 * fetches its value, then calls the entry's take function, which converts and stores it. Bad input
 * leaves through misuse, which ends the process, so a conversion that returns has passed its
 * checks. parse stores the command before anything else because the conversion for --form depends
 * on it.
 */
#include "options.h"
#include "faults.h"
#include "help.h"
#include "input_file.h"
#include "picturetext/picturetext.h"
#include "raw_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace picturetext::cli {

namespace {

// Numbers are written in decimal digits only, with a point for a fraction:
// no sign, space, exponent, hexadecimal, infinity or NaN, which strtoull and
// strtod would each take some of.
bool decimal(std::string_view text, bool fraction)
{
    // With fraction set, "5." and ".5" pass, since one side may be empty, but "." has no digit at
    // all and fails. In "1.2.3" the second point lands in the part after the first and is refused
    // as a non-digit. Without fraction the text is not split, so any point is refused.
    const size_t point = fraction ? text.find('.') : text.npos;
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == text.npos ? "" : text.substr(point + 1);
    const auto digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == s.npos;
    };
    return digits(whole) && digits(part) && whole.size() + part.size() > 0;
}

// A whole number from `low` to `high`, or misuse naming the option.
size_t wholeNumber(std::string_view option, const char* text, size_t low, size_t high)
{
    // strtoull sets errno when the number overflows but does not clear it on success, so a value
    // left by an earlier call would look like a fault here.
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    // strtoull stops quietly at the first character it cannot use, so "12x" would give 12, and it
    // wraps "-1" to a huge number. The digits test turns both away, whatever value came back.
    if (!decimal(text, false) || errno != 0 || value < low || value > high) {
        misuse(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not " + quotedName(text));
    }
    return size_t(value);
}

// Works as wholeNumber does, but takes a point and has no upper bound beyond what a double can
// hold. Zero is refused in any spelling, such as "0" or "0.00". The unit is used only in the
// message.
double positiveNumber(std::string_view option, const char* text, const char* unit)
{
    errno = 0;
    const double value = std::strtod(text, nullptr);
    if (!decimal(text, true) || errno != 0 || !std::isfinite(value) || value <= 0) {
        misuse(std::string(option) + " takes a decimal number of " + unit + " above 0, not " +
               quotedName(text));
    }
    return value;
}

// The match is exact, so "Cover" is refused. The function can end without a return because misuse
// does not come back.
Fit fitNamed(const char* text)
{
    const std::string_view name = text;
    if (name == "contain") {
        return Fit::contain;
    }
    if (name == "cover") {
        return Fit::cover;
    }
    if (name == "stretch") {
        return Fit::stretch;
    }
    misuse(std::string("--fit takes contain, cover or stretch, not ") + quotedName(text));
}

Colour backgroundNamed(const char* text)
{
    long colour = 0;
    // The library's parser decides which spellings count, words and hex digits alike, so the list
    // in the message has to be kept in step with it.
    if (picturetext_parse_colour(text, std::strlen(text), &colour) != PICTURETEXT_OK) {
        misuse("--background takes auto, black, white, rrggbb, #rrggbb, rgb or #rgb, not " +
               quotedName(text));
    }
    return backgroundOfHex(colour);
}

int formNamed(unsigned command, const char* text)
{
    const std::string_view name = text;
    if (name == "plain") {
        return PICTURETEXT_FORM_PLAIN;
    }
    if (name == "safe") {
        return PICTURETEXT_FORM_SAFE;
    }
    // encode has to be told which form to write, so it refuses the word auto. As Arguments starts
    // with PICTURETEXT_FORM_AUTO, finding that value under encode means --form was not given.
    if (name == "auto" && command != encodeCommand) {
        return PICTURETEXT_FORM_AUTO;
    }
    misuse(std::string("--form takes ") + (command == encodeCommand ? "" : "auto, ") +
           "plain or safe, not " + quotedName(text));
}

void setMode(Arguments& arguments, Mode mode, std::string_view option)
{
    // Mode::automatic stands for no choice yet. Repeating one option is allowed and its last value
    // wins, so --max-length 100 --max-length 200 keeps 200, while --exact after either is refused
    // with both names in the message.
    if (arguments.mode != Mode::automatic && arguments.mode != mode) {
        misuse(std::string(arguments.modeOption) + " and " + std::string(option) +
               " cannot be used together");
    }
    arguments.mode = mode;
    // This is a view, not a copy: parse passes a slice of argv, which lasts as long as the
    // process.
    arguments.modeOption = option;
}

void setDrawing(Arguments& arguments, Drawing drawing, std::string_view option)
{
    // Drawing::dataUrl is the default and no option selects it, so it can stand for no choice yet.
    // A value passed here should therefore be one of the others, or a later option could replace
    // it without a conflict being seen.
    if (arguments.drawing != Drawing::dataUrl && arguments.drawing != drawing) {
        misuse(std::string(arguments.drawingOption) + " and " + std::string(option) +
               " cannot be used together");
    }
    arguments.drawing = drawing;
    arguments.drawingOption = option;
}

// WxH, each a whole number of CSS pixels.
void setSize(Arguments& arguments, std::string_view option, const char* text)
{
    constexpr size_t largest = 65535;
    // The split is at the first x. For "32x32x4" the height text is "32x4", which wholeNumber
    // refuses, and for "x32" the width is empty, which has no digits and is refused too.
    const char* cross = std::strchr(text, 'x');
    if (cross == nullptr) {
        misuse(std::string(option) + " takes WIDTHxHEIGHT, not " + quotedName(text));
    }
    // The width needs its own string because wholeNumber reads up to a NUL. The height already
    // ends where the argument does.
    const std::string width(text, cross);
    arguments.width = int(wholeNumber(option, width.c_str(), 1, largest));
    arguments.height = int(wholeNumber(option, cross + 1, 1, largest));
}

// A null value word marks a switch; any other text means parse must find a value before calling
// take. The commands field is a set of Command bits. The lambdas capture nothing, which lets them
// be stored as plain function pointers in a constant table.
constexpr Option optionTable[] = {
    {"--max-length", "", "N", encodeCommand,
     "the picture closest to the input whose text has at most N characters",
     [](Arguments& a, std::string_view name, const char* value) {
         // The mode is set before the number is read, so a clash with another mode is reported
         // ahead of a bad value. The bounds are asked of the library rather than written here.
         setMode(a, Mode::maxLength, name);
         a.maxLength =
             wholeNumber(name, value, picturetext_shortest_length(), picturetext_max_text_length());
     }},
    {"--min-psnr", "", "DB", encodeCommand, "the shortest text whose picture reaches DB",
     [](Arguments& a, std::string_view name, const char* value) {
         setMode(a, Mode::minPsnr, name);
         a.minPsnr = positiveNumber(name, value, "decibels");
     }},
    {"--exact", "", nullptr, encodeCommand,
     "the exact picture only; refuse more than 93 colours besides black (default: the "
     "exact text if it has at most 310 characters, else as --max-length 310)",
     [](Arguments& a, std::string_view name, const char*) { setMode(a, Mode::exact, name); }},
    {"--effort", "", "N", encodeCommand, "search effort, 1 to 9 (default 5)",
     [](Arguments& a, std::string_view name, const char* value) {
         // The range is checked before the value is narrowed to int32_t.
         a.effort = int32_t(wholeNumber(name, value, 1, Search::maxEffort));
     }},
    {"--threads", "", "N", encodeCommand,
     "threads the search may use; 0 for one per core, the default for one picture (the text is "
     "the same for any number)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.threads = int32_t(wholeNumber(name, value, 0, Search::maxThreads));
         // An explicit 0 and the default 0 look the same in threads, so this flag tells them
         // apart.
         a.threadsGiven = true;
     }},
    {"--cxx", "", nullptr, encodeCommand, "write the text as a C++ string literal instead",
     [](Arguments& a, std::string_view, const char*) { a.cxx = true; }},
    {"--form", "", "F", encodeCommand | decodeCommand | pngCommand | renderCommand,
     "encode: plain (default) or safe, the text in 88 characters that need no escaping, with a "
     "check, its length counted by --max-length; decode, png: auto (default: safe when it has "
     "a safe length and only those characters), plain or safe",
     [](Arguments& a, std::string_view, const char* value) {
         a.form = formNamed(a.command, value);
     }},
    {"--transparent", "", nullptr, encodeCommand | pngCommand | renderCommand,
     "encode: keep transparency as 1 bit: pixels under half alpha become black, declared clear "
     "(the safe form carries it; beside a plain text, as --json's transparent), the others "
     "keep their colour, and opaque black becomes 0 0 1; png and render: black is clear, as a "
     "safe text can declare",
     [](Arguments& a, std::string_view, const char*) { a.transparent = true; }},
    {"--stats", "", nullptr, encodeCommand,
     "write length, PSNR, colours and background to standard error",
     [](Arguments& a, std::string_view, const char*) { a.stats = true; }},
    {"--preview", "", "OUT", encodeCommand,
     "write the fitted input and the text's picture side by side to OUT as a PNG, each "
     "captioned",
     [](Arguments& a, std::string_view, const char* value) { a.preview = value; }},
    {"--out-dir", "", "DIR", encodeCommand,
     "write each picture's text to DIR/NAME.txt, NAME its file name less the extension; where "
     "pictures share a NAME, with the extension (a.png.txt), and -2, -3 ... where they still do "
     "(a.png-2.txt); never over an input (for several pictures or a folder)",
     [](Arguments& a, std::string_view, const char* value) { a.outDir = value; }},
    {"--files-from", "", "LIST", encodeCommand,
     "encode the pictures LIST names ('-' for standard input), one a line, as the list comes: "
     "each picture's record or text written once it is done, in the list's order, a few "
     "pictures held at a time however long the list",
     [](Arguments& a, std::string_view, const char* value) { a.filesFrom = value; }},
    {"--null", "-0", nullptr, encodeCommand,
     "the names in --files-from end with NUL, not a newline, as find -print0 writes them",
     [](Arguments& a, std::string_view, const char*) { a.listSeparator = '\0'; }},
    {"--skip-done", "", nullptr, encodeCommand,
     "with --out-dir, leave a picture alone when its text is there and newer than the picture "
     "(its --json record says \"skipped\"), so that a stopped run can be run again to finish",
     [](Arguments& a, std::string_view, const char*) { a.skipDone = true; }},
    {"--raw", "", "WxHxC", encodeCommand,
     "the input is raw pixels, W x H of C 8-bit samples each, interleaved (1 grey, 2 grey and "
     "alpha, 3 RGB, 4 RGBA), as vips rawsave or sharp's raw() write them",
     [](Arguments& a, std::string_view name, const char* value) {
         a.raw = rawShapeNamed(name, value);
     }},
    {"--json", "", nullptr, encodeCommand,
     "write a JSON object a line for each picture: file, text, length, psnr (null when "
     "exact), colours, background (null for a text or a listing), width and height as read; "
     "for one that failed: file, error and fault; a file name not in UTF-8 has its bytes "
     "from 0x80 as \\u0080 to \\u00ff and file_bytes true",
     [](Arguments& a, std::string_view, const char*) { a.json = true; }},
    {"--data-url", "", nullptr, encodeCommand,
     "with --json, each record carries data_url, the picture as render writes it",
     [](Arguments& a, std::string_view, const char*) { a.dataUrl = true; }},
    {"--quiet", "", nullptr, encodeCommand, "write nothing to standard error but faults",
     [](Arguments& a, std::string_view, const char*) { a.quiet = true; }},
    {"--scale", "", "N", pngCommand, "draw each pixel as an N x N block (1 to 64, default 8)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.scale = int(wholeNumber(name, value, 1, maxScale));
     }},
    {"--svg", "", nullptr, renderCommand, "an <svg> element drawing it, for a page's markup",
     [](Arguments& a, std::string_view name, const char*) { setDrawing(a, Drawing::svg, name); }},
    {"--css", "", nullptr, renderCommand,
     "CSS declarations for an element's style: aspect-ratio and a background of that SVG",
     [](Arguments& a, std::string_view name, const char*) { setDrawing(a, Drawing::css, name); }},
    {"--soft", "", nullptr, renderCommand,
     "smooth the picture, as a blur placeholder looks (a data URL is then the SVG's)",
     [](Arguments& a, std::string_view, const char*) { a.soft = true; }},
    {"--size", "", "WxH", renderCommand,
     "draw it W x H CSS pixels, its proportions those (default 32x32; not for the image's "
     "own data URL)",
     [](Arguments& a, std::string_view name, const char* value) { setSize(a, name, value); }},
    {"--fit", "", "F", encodeCommand | pngCommand | renderCommand,
     "contain (whole picture, padded), cover (centre cropped) or stretch; default contain",
     [](Arguments& a, std::string_view, const char* value) { a.fit.fit = fitNamed(value); }},
    {"--background", "", "C", encodeCommand | pngCommand | renderCommand,
     "what padding and transparency become: auto (white if most of the picture is near "
     "black, else black), black, white, rrggbb, #rrggbb, rgb or #rgb; "
     "default auto",
     [](Arguments& a, std::string_view, const char* value) {
         a.fit.background = backgroundNamed(value);
     }},
    {"--time-limit", "", "S", encodeCommand | pngCommand | renderCommand,
     "give up opening, reading and decoding a picture after S seconds (default 10)",
     [](Arguments& a, std::string_view name, const char* value) {
         // Fractions are accepted, so 0.5 is half a second.
         a.timeLimit = positiveNumber(name, value, "seconds");
     }},
    {"--output", "-o", "OUT", encodeCommand | decodeCommand | pngCommand | renderCommand,
     "write to OUT ('-' for standard output), replacing it whole",
     [](Arguments& a, std::string_view, const char* value) { a.out = value; }},
};

// The bit in each entry is the one tested against an option's commands field, so a new command
// needs its own bit and must be added to the options it takes.
constexpr CommandEntry commandTable[] = {
    {"encode", encodeCommand, "[FILE|FOLDER...]",
     "write the picture's text, one line; for several pictures, a folder's or a list's "
     "(--files-from), with --out-dir or --json, on every core"},
    {"decode", decodeCommand, "[FILE]", "read a text and write its listing"},
    {"png", pngCommand, "[FILE]", "write the picture as a PNG"},
    {"render", renderCommand, "[FILE]",
     "write the picture for a page that shows it with no script: by default a data URL of "
     "its image (WebP lossless), one line"},
};

// How many single characters to insert, delete or change, or neighbours to
// swap, to make `a` into `b`.
size_t editDistance(std::string_view a, std::string_view b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b. The extra
    // row and column stand for the empty beginnings.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        for (size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                // With one side empty, the distance is the length of the other, and i + j is that
                // length because one of them is 0.
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            // A swap of neighbours costs 1 instead of two changes: "exatc" against "exact" takes
            // d[3][3], which is 0, plus 1. The tests on i and j come first because the indexes are
            // unsigned and i - 2 would wrap.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// "; did you mean --max-length?" for the command's option nearest `name`,
// when it is near enough to be a slip of the keys: an edit for every three
// letters, two at most.
std::string suggestion(Command command, std::string_view name)
{
    constexpr size_t mostSlips = 2;
    const Option* nearest = nullptr;
    // Starting one above the most allowed means only a distance of 2 or less can replace it.
    size_t best = mostSlips + 1;
    for (const Option& option : optionTable) {
        const size_t distance = editDistance(name, option.name);
        // Options of other commands are passed over, so the suggestion is one this command
        // accepts. On a tie the earlier entry in the table stays.
        if ((option.commands & command) != 0 && distance < best) {
            best = distance;
            nearest = &option;
        }
    }
    // The two leading dashes do not count as letters. "--fot" has 3 letters and is 1 edit from
    // "--fit", which is just near enough; "--ft" is also 1 edit away but has only 2 letters, so
    // nothing is suggested. Two edits need at least 6 letters.
    const size_t letters = name.size() - std::min<size_t>(name.size(), 2);
    if (nearest == nullptr || best * 3 > letters) {
        return {};
    }
    return "; did you mean " + std::string(nearest->name) + "?";
}

} // namespace

// The arrays are private to this file; the spans give other code their contents and length, so
// adding an entry needs no change elsewhere to be found.
const std::span<const Option> options = optionTable;
const std::span<const CommandEntry> commands = commandTable;

Arguments parse(Command command, std::string_view commandName, int argc, char** argv)
{
    Arguments arguments;
    arguments.command = command;
    bool optionsEnd = false;
    // argv[0] is the program and argv[1] the command, so the first word to read is argv[2].
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" is one character long and so counts as a file, as does an empty argument.
        // Once optionsEnd is set every word is a file, even one that starts with a dash or a
        // second "--".
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            // Only encode takes several files. The others are stopped at the second one; having
            // none is allowed here.
            if (!arguments.files.empty() && command != encodeCommand) {
                misuse("more than one input file");
            }
            arguments.files.push_back(argv[i]);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // Help is not in optionTable, so it has to be caught before the lookup refuses it. Words
        // are handled in order, so a fault in an earlier one is reported first.
        if (argument == "--help" || argument == "-h") {
            showHelp();
        }
        // --name=value, or --name followed by its value.
        const size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        // Without an equals sign the whole word is the name. The split is at the first one, so
        // --output=a=b gives the value "a=b". Short options are not split: "-o=x" is looked up
        // whole and refused.
        const std::string_view name = argument.substr(0, equals);
        // An option with no short form has an empty shortName, which cannot match because the name
        // here is at least two characters long.
        const auto option =
            std::find_if(std::begin(options), std::end(options),
                         [&](const Option& o) { return o.name == name || o.shortName == name; });
        // An option that exists but belongs to another command is reported as unknown, as --cxx is
        // for png.
        if (option == std::end(options) || (option->commands & command) == 0) {
            misuse("unknown option " + quotedName(name) + " for " + std::string(commandName) +
                   suggestion(command, name));
        }
        const char* value = nullptr;
        if (equals != argument.npos) {
            if (option->value == nullptr) {
                misuse("option " + std::string(name) + " takes no value");
            }
            // Points into argv itself, so the value ends in NUL and can be kept without a copy.
            // "--out-dir=" gives an empty string, not null.
            value = argv[i] + equals + 1;
        } else if (option->value != nullptr) {
            if (i + 1 == argc) {
                misuse("option " + std::string(name) + " needs a value");
            }
            // The next word is taken whatever it looks like, which lets "-o -" work. It also means
            // that in "--max-length --exact" the second word is the value, and wholeNumber refuses
            // it. Moving i on keeps the loop from reading it again as an argument.
            value = argv[++i];
        }
        // The name is passed as it was typed, so messages show the user's own spelling. The value
        // is null for a switch. Most fields are simply assigned, so the last use of a repeated
        // option stands.
        option->take(arguments, name, value);
    }
    return arguments;
}

bool toStandardOutput(const char* out)
{
    // An empty name is not standard output: only null and exactly "-" are.
    return out == nullptr || std::strcmp(out, "-") == 0;
}

} // namespace picturetext::cli
