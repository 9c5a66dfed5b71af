// picturetext: turns any picture into the text the picture program carries,
// a text back into the program's listing, and a picture into a PNG.
#include "picturetext.h"
#include "input_file.h"
#include "output_file.h"
#include "picture_io.h"
#include "picture_text.h"
#include "search.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace picturetext;

namespace {

constexpr int exitFault = 1;
constexpr int exitUsage = 2;

// A picture file of any size may arrive; a text never exceeds the longest
// the model can produce, plus its newline.
constexpr size_t pictureInputLimit = size_t(256) << 20;
constexpr size_t textInputLimit = size_t(PictureModel::maxTextLength) + 1;
constexpr int previewScale = 8;
constexpr int defaultScale = 8;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "picturetext: %s\n", message.c_str());
    std::exit(exitFault);
}

// The readers and writers answer with a fault, empty when all went well.
void failOn(const std::string& fault)
{
    if (!fault.empty()) {
        fail(fault);
    }
}

// One line saying what is wrong, and where to read more.
[[noreturn]] void misuse(const std::string& message)
{
    std::fprintf(stderr, "picturetext: %s\ntry 'picturetext --help'\n", message.c_str());
    std::exit(exitUsage);
}

enum Command : unsigned { encodeCommand = 1, decodeCommand = 2, pngCommand = 4 };

enum class Mode { automatic, maxLength, minPsnr, exact };

struct Arguments {
    Mode mode = Mode::automatic;
    std::string_view modeOption; // the option that chose the mode
    size_t maxLength = pictureTextLength;
    double minPsnr = 0;
    int32_t effort = Search::defaultEffort;
    FitOptions fit{Fit::contain, 0};
    bool cxx = false;
    bool stats = false;
    const char* preview = nullptr;
    int scale = defaultScale;
    const char* out = nullptr;
    const char* file = nullptr;
};

// A whole number from `low` to `high`, or misuse naming the option.
size_t wholeNumber(std::string_view option, const char* text, size_t low, size_t high)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value < low ||
        value > high) {
        misuse(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not '" + text + "'");
    }
    return size_t(value);
}

double decibels(std::string_view option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0) {
        misuse(std::string(option) + " takes a number of decibels above 0, not '" + text + "'");
    }
    return value;
}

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
    misuse(std::string("--fit takes contain, cover or stretch, not '") + text + "'");
}

std::optional<Colour> hexColour(std::string_view hex)
{
    constexpr size_t hexDigits = 6;
    if (hex.size() != hexDigits) {
        return std::nullopt;
    }
    int32_t channels[3] = {};
    for (size_t i = 0; i < hexDigits; ++i) {
        const char c = hex[i];
        const int32_t digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        channels[i / 2] = channels[i / 2] * 16 + digit;
    }
    return PictureModel::colourOf(channels[0], channels[1], channels[2]);
}

Colour backgroundNamed(const char* text)
{
    const std::string_view name = text;
    if (name == "black") {
        return PictureModel::colourOf(0, 0, 0);
    }
    if (name == "white") {
        return PictureModel::colourOf(255, 255, 255);
    }
    const std::optional<Colour> colour = hexColour(name.substr(name.starts_with('#') ? 1 : 0));
    if (!colour) {
        misuse(std::string("--background takes rrggbb, #rrggbb, black or white, not '") + text +
               "'");
    }
    return *colour;
}

void setMode(Arguments& arguments, Mode mode, std::string_view option)
{
    if (arguments.mode != Mode::automatic && arguments.mode != mode) {
        misuse(std::string(arguments.modeOption) + " and " + std::string(option) +
               " cannot be used together");
    }
    arguments.mode = mode;
    arguments.modeOption = option;
}

// Every option is declared here and only here: its name, the word the help
// uses for its value (none for a switch), the commands that take it, its
// line of help, and what it does to the arguments.
struct Option {
    std::string_view name;
    const char* value;
    unsigned commands;
    const char* help;
    void (*take)(Arguments& arguments, std::string_view name, const char* value);
};

constexpr Option options[] = {
    {"--max-length", "N", encodeCommand,
     "the picture closest to the input whose text has at most N characters",
     [](Arguments& a, std::string_view name, const char* value) {
         setMode(a, Mode::maxLength, name);
         a.maxLength = wholeNumber(name, value, 1, SIZE_MAX);
     }},
    {"--min-psnr", "DB", encodeCommand, "the shortest text whose picture reaches DB",
     [](Arguments& a, std::string_view name, const char* value) {
         setMode(a, Mode::minPsnr, name);
         a.minPsnr = decibels(name, value);
     }},
    {"--exact", nullptr, encodeCommand,
     "the exact picture only; refuse more than 93 colours besides black (default: exact "
     "where the picture allows, else as --max-length 310)",
     [](Arguments& a, std::string_view name, const char*) { setMode(a, Mode::exact, name); }},
    {"--effort", "N", encodeCommand, "search effort, 1 to 9 (default 5)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.effort = int32_t(wholeNumber(name, value, 1, Search::maxEffort));
     }},
    {"--cxx", nullptr, encodeCommand, "write the text as a C++ string literal instead",
     [](Arguments& a, std::string_view, const char*) { a.cxx = true; }},
    {"--stats", nullptr, encodeCommand, "write length, PSNR and colours to standard error",
     [](Arguments& a, std::string_view, const char*) { a.stats = true; }},
    {"--preview", "OUT", encodeCommand,
     "write the fitted input and the text's picture side by side to OUT as a PNG",
     [](Arguments& a, std::string_view, const char* value) { a.preview = value; }},
    {"--scale", "N", pngCommand, "draw each pixel as an N x N block (1 to 64, default 8)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.scale = int(wholeNumber(name, value, 1, maxScale));
     }},
    {"--fit", "F", encodeCommand | pngCommand,
     "contain (whole picture, padded), cover (centre cropped) or stretch; default contain",
     [](Arguments& a, std::string_view, const char* value) { a.fit.fit = fitNamed(value); }},
    {"--background", "C", encodeCommand | pngCommand,
     "what padding and transparency become: rrggbb, #rrggbb, black or white; default black",
     [](Arguments& a, std::string_view, const char* value) {
         a.fit.background = backgroundNamed(value);
     }},
    {"-o", "OUT", pngCommand, "write to OUT ('-' for standard output)",
     [](Arguments& a, std::string_view, const char* value) { a.out = value; }},
};

struct CommandEntry {
    std::string_view name;
    Command command;
    const char* operands;
    const char* help;
};

constexpr CommandEntry commands[] = {
    {"encode", encodeCommand, "[FILE]", "write the picture's text, one line"},
    {"decode", decodeCommand, "[FILE]", "read a text and write its listing"},
    {"png", pngCommand, "[FILE]", "write the picture as a PNG"},
};

constexpr char about[] =
    "Converts between pictures and the texts that the picture program carries. FILE is read, "
    "or standard input when FILE is absent or '-'. A picture is anything libvips reads (PNG, "
    "JPEG, WebP, GIF, TIFF, SVG, PPM, ...), fitted to 32 x 32, or a listing as the picture "
    "program prints it, or a text.";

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
            cut = words.rfind(' ', room);
            cut = cut == words.npos || cut == 0 ? words.find(' ') : cut;
        }
        out += words.substr(0, cut);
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
            names += std::string(entry.name) + (--left > 1 ? ", " : left == 1 ? " and " : "");
        }
    }
    return names;
}

std::string optionHelp(unsigned mask)
{
    std::string text;
    for (const Option& option : options) {
        if (option.commands == mask) {
            text += helpLine(4,
                             std::string(option.name) + (option.value ? " " : "") +
                                 (option.value ? option.value : ""),
                             option.help);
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
            shared.push_back(option.commands);
            text += "  " + commandNames(option.commands) + ":\n" + optionHelp(option.commands);
        }
    }
    return text + "\n" + wrapped(epilogue, 0, 0);
}

[[noreturn]] void showHelp()
{
    failOn(writeStandardOutput(help()));
    std::exit(0);
}

[[noreturn]] void showVersion()
{
    failOn(writeStandardOutput(std::string("picturetext ") + picturetext_version() + "\n"));
    std::exit(0);
}

Arguments parse(Command command, std::string_view commandName, int argc, char** argv)
{
    Arguments arguments;
    bool optionsEnd = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            if (arguments.file != nullptr) {
                misuse("more than one input file");
            }
            arguments.file = argv[i];
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            showHelp();
        }
        // --name=value, or --name followed by its value.
        const size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        const auto* option = std::find_if(std::begin(options), std::end(options),
                                          [&](const Option& o) { return o.name == name; });
        if (option == std::end(options) || (option->commands & command) == 0) {
            misuse("unknown option '" + std::string(name) + "' for " + std::string(commandName));
        }
        const char* value = nullptr;
        if (equals != argument.npos) {
            if (option->value == nullptr) {
                misuse("option " + std::string(name) + " takes no value");
            }
            value = argv[i] + equals + 1;
        } else if (option->value != nullptr) {
            if (i + 1 == argc) {
                misuse("option " + std::string(name) + " needs a value");
            }
            value = argv[++i];
        }
        option->take(arguments, name, value);
    }
    return arguments;
}

std::string readInput(const char* path, size_t limit)
{
    std::string bytes;
    failOn(readInputFile(path, limit, bytes));
    return bytes;
}

Picture readAnyPicture(const char* path, const FitOptions& fit)
{
    Picture picture{};
    failOn(readPicture(readInput(path, pictureInputLimit), picture, fit));
    return picture;
}

struct Result {
    std::string text;
    Picture picture;
    int64_t squaredError;
    int32_t colours;
};

Result exactly(const Picture& input)
{
    Result result{{}, input, 0, Search::colourCount(input)};
    failOn(encodeText(input, result.text));
    return result;
}

Result fromSearch(Search::Encoding&& encoding)
{
    return {std::move(encoding.text), encoding.picture, encoding.squaredError, encoding.colours};
}

Result encode(const Picture& input, const Arguments& arguments)
{
    switch (arguments.mode) {
    case Mode::exact:
        return exactly(input);
    case Mode::automatic: {
        Result result{{}, input, 0, Search::colourCount(input)};
        if (encodeText(input, result.text).empty()) {
            return result;
        }
        [[fallthrough]];
    }
    case Mode::maxLength:
        return fromSearch(Search::encodeWithin(input, arguments.maxLength, arguments.effort));
    case Mode::minPsnr: {
        Result result = fromSearch(Search::encodeReaching(
            input, Search::squaredErrorFor(arguments.minPsnr), arguments.effort));
        if (result.text.empty()) {
            char line[100];
            std::snprintf(line, sizeof line, "--min-psnr %g cannot be reached for this picture",
                          arguments.minPsnr);
            fail(line);
        }
        return result;
    }
    }
    fail("unknown encoding mode");
}

std::string statistics(const Result& result)
{
    char psnr[32] = "exact";
    if (result.squaredError != 0) {
        std::snprintf(psnr, sizeof psnr, "%.2f dB", Search::psnr(result.squaredError));
    }
    return "length " + std::to_string(result.text.size()) + ", PSNR " + psnr + ", " +
           std::to_string(result.colours) + " colours\n";
}

void runEncode(const Arguments& arguments)
{
    if (arguments.mode == Mode::maxLength && arguments.maxLength < Search::shortestTextLength()) {
        fail("--max-length " + std::to_string(arguments.maxLength) +
             " is below the shortest text, " + std::to_string(Search::shortestTextLength()) +
             " characters");
    }
    const Picture input = readAnyPicture(arguments.file, arguments.fit);
    const Result result = encode(input, arguments);
    if (arguments.preview != nullptr) {
        const Picture sideBySide[] = {input, result.picture};
        std::string png;
        failOn(writePng(sideBySide, previewScale, png));
        failOn(writeOutputFile(arguments.preview, png));
    }
    if (arguments.stats) {
        std::fputs(statistics(result).c_str(), stderr);
    }
    failOn(writeStandardOutput(arguments.cxx ? cxxLiteral(result.text) : result.text + "\n"));
}

void runPng(const Arguments& arguments)
{
    const bool toStandardOutput = arguments.out == nullptr || std::strcmp(arguments.out, "-") == 0;
    if (toStandardOutput && isatty(STDOUT_FILENO) != 0) {
        fail("not writing a PNG to a terminal; use -o OUT or redirect the output");
    }
    const Picture picture = readAnyPicture(arguments.file, arguments.fit);
    std::string png;
    failOn(writePng({&picture, 1}, arguments.scale, png));
    failOn(toStandardOutput ? writeStandardOutput(png) : writeOutputFile(arguments.out, png));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        misuse("no command given");
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h") {
        showHelp();
    }
    if (name == "--version") {
        if (argc > 2) {
            misuse("--version takes nothing more");
        }
        showVersion();
    }
    const auto* entry = std::find_if(std::begin(commands), std::end(commands),
                                     [&](const CommandEntry& c) { return c.name == name; });
    if (entry == std::end(commands)) {
        misuse("unknown command '" + std::string(name) + "'");
    }
    const Command command = entry->command;
    const Arguments arguments = parse(command, name, argc, argv);
    failOn(startImages(argv[0]));

    if (command == encodeCommand) {
        runEncode(arguments);
    } else if (command == decodeCommand) {
        Picture picture{};
        failOn(readText(readInput(arguments.file, textInputLimit), picture));
        failOn(writeStandardOutput(listing(picture)));
    } else {
        runPng(arguments);
    }
    return 0;
}
