// picturetext: turns any picture into the text the picture program carries,
// a text back into the program's listing, and a picture into a PNG.
#include "picturetext/picturetext.h"
#include "input_file.h"
#include "output_file.h"
#include "picture_io.h"
#include "search.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace picturetext;

namespace {

constexpr int exitFault = 1;
constexpr int exitUsage = 2;

// A picture file of any size may arrive; a text never exceeds the longest
// the model can produce, written as a literal (longestTextInput).
constexpr size_t pictureInputLimit = size_t(256) << 20;
constexpr int previewScale = 8;
constexpr int defaultScale = 8;

// `fault`, after the name of the file it is about, if any.
std::string named(const char* file, const std::string& fault)
{
    const bool isNamed = file != nullptr && std::strcmp(file, "-") != 0 && !fault.empty();
    return isNamed ? quotedName(file) + ": " + fault : fault;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "picturetext: %s\n", message.c_str());
    std::exit(exitFault);
}

// The readers and writers answer with a fault, empty when all went well. A
// fault in what a named file holds names the file.
void failOn(const std::string& fault, const char* file = nullptr)
{
    if (!fault.empty()) {
        fail(named(file, fault));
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
    size_t maxLength = Search::defaultLength;
    double minPsnr = 0;
    int32_t effort = Search::defaultEffort;
    int32_t threads = 0;
    bool threadsGiven = false;
    FitOptions fit;
    bool cxx = false;
    bool stats = false;
    bool json = false;
    bool quiet = false;
    const char* preview = nullptr;
    int scale = defaultScale;
    const char* out = nullptr;
    const char* outDir = nullptr;
    std::vector<const char*> files;
    double timeLimit = defaultTimeLimit;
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
               std::to_string(high) + ", not " + quotedName(text));
    }
    return size_t(value);
}

double positiveNumber(std::string_view option, const char* text, const char* unit)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0) {
        misuse(std::string(option) + " takes a number of " + unit + " above 0, not " +
               quotedName(text));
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
    misuse(std::string("--fit takes contain, cover or stretch, not ") + quotedName(text));
}

// rrggbb, or rgb for rrggbb with each digit doubled.
std::optional<Colour> hexColour(std::string_view hex)
{
    constexpr size_t hexDigits = 6;
    constexpr size_t shortHexDigits = 3;
    std::string digits(hex);
    if (hex.size() == shortHexDigits) {
        digits = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    }
    if (digits.size() != hexDigits) {
        return std::nullopt;
    }
    int32_t channels[3] = {};
    for (size_t i = 0; i < hexDigits; ++i) {
        const char c = digits[i];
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
    if (name == "auto") {
        return autoBackground;
    }
    const std::optional<Colour> colour = hexColour(name.substr(name.starts_with('#') ? 1 : 0));
    if (!colour) {
        misuse("--background takes auto, black, white, rrggbb, #rrggbb, rgb or #rgb, not " +
               quotedName(text));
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
    std::string_view shortName; // empty for none
    const char* value;
    unsigned commands;
    const char* help;
    void (*take)(Arguments& arguments, std::string_view name, const char* value);
};

constexpr Option options[] = {
    {"--max-length", "", "N", encodeCommand,
     "the picture closest to the input whose text has at most N characters",
     [](Arguments& a, std::string_view name, const char* value) {
         setMode(a, Mode::maxLength, name);
         a.maxLength = wholeNumber(name, value, 1, SIZE_MAX);
     }},
    {"--min-psnr", "", "DB", encodeCommand, "the shortest text whose picture reaches DB",
     [](Arguments& a, std::string_view name, const char* value) {
         setMode(a, Mode::minPsnr, name);
         a.minPsnr = positiveNumber(name, value, "decibels");
     }},
    {"--exact", "", nullptr, encodeCommand,
     "the exact picture only; refuse more than 93 colours besides black (default: exact "
     "where the picture allows, else as --max-length 310)",
     [](Arguments& a, std::string_view name, const char*) { setMode(a, Mode::exact, name); }},
    {"--effort", "", "N", encodeCommand, "search effort, 1 to 9 (default 5)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.effort = int32_t(wholeNumber(name, value, 1, Search::maxEffort));
     }},
    {"--threads", "", "N", encodeCommand,
     "threads the search may use; 0 for one per core, the default for one picture (the text is "
     "the same for any number)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.threads = int32_t(wholeNumber(name, value, 0, Search::maxThreads));
         a.threadsGiven = true;
     }},
    {"--cxx", "", nullptr, encodeCommand, "write the text as a C++ string literal instead",
     [](Arguments& a, std::string_view, const char*) { a.cxx = true; }},
    {"--stats", "", nullptr, encodeCommand,
     "write length, PSNR, colours and background to standard error",
     [](Arguments& a, std::string_view, const char*) { a.stats = true; }},
    {"--preview", "", "OUT", encodeCommand,
     "write the fitted input and the text's picture side by side to OUT as a PNG, each "
     "captioned",
     [](Arguments& a, std::string_view, const char* value) { a.preview = value; }},
    {"--out-dir", "", "DIR", encodeCommand,
     "write each picture's text to DIR/NAME.txt (for several pictures or a folder)",
     [](Arguments& a, std::string_view, const char* value) { a.outDir = value; }},
    {"--json", "", nullptr, encodeCommand,
     "write a JSON object a line for each picture: file, text, length, psnr (null when "
     "exact), colours, background (null for a text or a listing)",
     [](Arguments& a, std::string_view, const char*) { a.json = true; }},
    {"--quiet", "", nullptr, encodeCommand, "write nothing to standard error but faults",
     [](Arguments& a, std::string_view, const char*) { a.quiet = true; }},
    {"--scale", "", "N", pngCommand, "draw each pixel as an N x N block (1 to 64, default 8)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.scale = int(wholeNumber(name, value, 1, maxScale));
     }},
    {"--fit", "", "F", encodeCommand | pngCommand,
     "contain (whole picture, padded), cover (centre cropped) or stretch; default contain",
     [](Arguments& a, std::string_view, const char* value) { a.fit.fit = fitNamed(value); }},
    {"--background", "", "C", encodeCommand | pngCommand,
     "what padding and transparency become: auto (black, or white for a mostly dark "
     "picture), black, white, rrggbb, #rrggbb, rgb or #rgb; default auto",
     [](Arguments& a, std::string_view, const char* value) {
         a.fit.background = backgroundNamed(value);
     }},
    {"--time-limit", "", "S", encodeCommand | pngCommand,
     "give up reading a picture after S seconds (default 10)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.timeLimit = positiveNumber(name, value, "seconds");
     }},
    {"--output", "-o", "OUT", encodeCommand | decodeCommand | pngCommand,
     "write to OUT ('-' for standard output), replacing it whole",
     [](Arguments& a, std::string_view, const char* value) { a.out = value; }},
};

struct CommandEntry {
    std::string_view name;
    Command command;
    const char* operands;
    const char* help;
};

constexpr CommandEntry commands[] = {
    {"encode", encodeCommand, "[FILE|FOLDER...]",
     "write the picture's text, one line; for several pictures or a folder's, with --out-dir "
     "or --json, on every core"},
    {"decode", decodeCommand, "[FILE]", "read a text and write its listing"},
    {"png", pngCommand, "[FILE]", "write the picture as a PNG"},
};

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
        if (argument == "--help" || argument == "-h") {
            showHelp();
        }
        // --name=value, or --name followed by its value.
        const size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        const auto* option =
            std::find_if(std::begin(options), std::end(options),
                         [&](const Option& o) { return o.name == name || o.shortName == name; });
        if (option == std::end(options) || (option->commands & command) == 0) {
            misuse("unknown option " + quotedName(name) + " for " + std::string(commandName));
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

// One picture's encoding, or what went wrong with it.
struct Result {
    std::string fault; // "" when encoded
    std::string text;
    PictureStore input;
    PictureStore picture;
    int64_t squaredError = 0;
    int32_t colours = 0;
    ImageFacts facts{autoBackground, false}; // background stays auto for a text or a listing
    bool flattenedToOneColour = false;
};

void fromSearch(Search::Encoding&& encoding, Result& result)
{
    result.text = std::move(encoding.text);
    result.picture = encoding.picture;
    result.squaredError = encoding.squaredError;
    result.colours = encoding.colours;
}

// What the search came to when it found no text reaching the target.
std::string unreached(const Arguments& arguments, const Search::Encoding& encoding)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "--min-psnr %g not found; the closest found is %.2f dB at %zu characters",
                  arguments.minPsnr, Search::psnr(encoding.closestSquaredError),
                  encoding.closestLength);
    return line;
}

void encode(const Arguments& arguments, Result& result)
{
    const PictureStore& input = result.input;
    switch (arguments.mode) {
    case Mode::exact:
    case Mode::automatic:
        result.fault = encodeText(input, result.text);
        if (result.fault.empty() || arguments.mode == Mode::exact) {
            result.picture = input;
            result.colours = Search::colourCount(input);
            return;
        }
        result.fault.clear();
        [[fallthrough]];
    case Mode::maxLength:
        fromSearch(
            Search::encodeWithin(input, arguments.maxLength, arguments.effort, arguments.threads),
            result);
        return;
    case Mode::minPsnr: {
        Search::Encoding encoding = Search::encodeReaching(
            input, Search::squaredErrorFor(arguments.minPsnr), arguments.effort, arguments.threads);
        if (encoding.text.empty()) {
            result.fault = unreached(arguments, encoding);
        }
        fromSearch(std::move(encoding), result);
        return;
    }
    }
}

bool oneColour(const PictureStore& picture)
{
    return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                       [&](Colour c) { return c == picture.pixels[0]; });
}

// libvips' error buffer is one for the whole process, and a picture is
// judged by what it holds afterwards: one picture is read at a time.
std::mutex imageReading;

// Reads a picture within the time limit, or the process ends naming the file.
std::string readWithin(const std::string& bytes, const char* file, const Arguments& arguments,
                       PictureStore& picture, ImageFacts* facts)
{
    char limit[64];
    std::snprintf(limit, sizeof limit, "%g", arguments.timeLimit);
    startDeadline(arguments.timeLimit, "picturetext: " + inputName(file) +
                                           ": reading took more than " + limit +
                                           " seconds (--time-limit)\n");
    std::string fault = readPicture(bytes, picture, arguments.fit, facts);
    stopDeadline();
    return named(file, fault);
}

// Reads and encodes one file; safe to run for many files at once.
Result encodeFile(const char* file, const Arguments& arguments)
{
    Result result;
    std::string bytes;
    result.fault = readInputFile(file, pictureInputLimit, bytes);
    if (!result.fault.empty()) {
        return result;
    }
    {
        const std::lock_guard lock(imageReading);
        result.fault = readWithin(bytes, file, arguments, result.input, &result.facts);
    }
    if (!result.fault.empty()) {
        return result;
    }
    result.flattenedToOneColour = result.facts.severalColours && oneColour(result.input);
    encode(arguments, result);
    result.fault = named(file, result.fault);
    return result;
}

std::string colourName(Colour colour)
{
    if (colour == PictureModel::colourOf(0, 0, 0)) {
        return "black";
    }
    if (colour == PictureModel::colourOf(255, 255, 255)) {
        return "white";
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06lx", hexOfColour(colour));
    return hex;
}

// "1 colour", "2 colours".
std::string counted(size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "exact", or the PSNR in dB.
std::string psnrText(const Result& result)
{
    char psnr[32] = "exact";
    if (result.squaredError != 0) {
        std::snprintf(psnr, sizeof psnr, "%.2f dB", Search::psnr(result.squaredError));
    }
    return psnr;
}

std::string statistics(const Result& result)
{
    std::string line = "length " + std::to_string(result.text.size()) + ", PSNR " +
                       psnrText(result) + ", " + counted(size_t(result.colours), "colour");
    if (result.facts.background != autoBackground) {
        line += ", background " + colourName(result.facts.background);
    }
    return line;
}

// Said on standard error unless --quiet, about the file when there are several.
void note(const Arguments& arguments, const char* file, const std::string& message)
{
    if (!arguments.quiet) {
        std::fprintf(stderr, "picturetext: %s\n",
                     (arguments.files.size() > 1 ? named(file, message) : message).c_str());
    }
}

void noteOneColour(const Arguments& arguments, const char* file, const Result& result)
{
    if (result.flattenedToOneColour) {
        note(arguments, file,
             "warning: the picture is all " + colourName(result.input.pixels[0]) +
                 " once flattened over its background, though the input has more colours; try "
                 "another --background");
    }
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonLine(const char* file, const Result& result)
{
    std::string psnr = "null";
    if (result.squaredError != 0) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f", Search::psnr(result.squaredError));
        psnr = figure;
    }
    const std::string background = result.facts.background == autoBackground
                                       ? "null"
                                       : jsonString(colourName(result.facts.background));
    return "{\"file\":" + jsonString(file) + ",\"text\":" + jsonString(result.text) +
           ",\"length\":" + std::to_string(result.text.size()) + ",\"psnr\":" + psnr +
           ",\"colours\":" + std::to_string(result.colours) + ",\"background\":" + background +
           "}\n";
}

bool toStandardOutput(const char* out)
{
    return out == nullptr || std::strcmp(out, "-") == 0;
}

// What goes out for a text. A DEL, which a terminal does not show, would
// be lost in copying the text from it: a terminal gets the literal.
std::string textOutput(const Arguments& arguments, const std::string& text)
{
    const bool terminal = toStandardOutput(arguments.out) && isatty(STDOUT_FILENO) != 0;
    if (!arguments.cxx && terminal && text.find(char(RangeCoder::lastDigit)) != text.npos) {
        note(arguments, nullptr,
             "the text holds DEL (0x7F), which a terminal does not show; writing it as a C++ "
             "literal, which decode and png read too (redirect the output for the text itself)");
        return cxxLiteral(text);
    }
    return arguments.cxx ? cxxLiteral(text) : text + "\n";
}

int encodeOne(const Arguments& arguments)
{
    const char* file = arguments.files.empty() ? nullptr : arguments.files[0];
    const Result result = encodeFile(file, arguments);
    failOn(result.fault);
    noteOneColour(arguments, file, result);
    if (arguments.preview != nullptr) {
        const PictureStore sideBySide[] = {result.input, result.picture};
        const std::string captions[] = {"input",
                                        "result: " + counted(result.text.size(), "character") +
                                            ", " + psnrText(result)};
        std::string png;
        failOn(writePreview(sideBySide, captions, previewScale, png));
        failOn(writeOutputFile(arguments.preview, png));
    }
    if (arguments.stats && !arguments.quiet) {
        std::fprintf(stderr, "%s\n", statistics(result).c_str());
    }
    failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out,
                           arguments.json ? jsonLine(file == nullptr ? "-" : file, result)
                                          : textOutput(arguments, result.text)));
    return 0;
}

// The cores this process may run on.
size_t coreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return size_t(std::max(CPU_COUNT(&set), 1));
}

bool isFolder(const char* path)
{
    std::error_code ignored;
    return path != nullptr && std::filesystem::is_directory(path, ignored);
}

// The pictures in a folder by their names' extensions, sorted by name; not
// its subfolders, nor hidden files.
std::vector<std::string> picturesIn(const char* folder)
{
    constexpr std::string_view pictureExtensions[] = {
        ".png", ".jpg", ".jpeg", ".webp", ".gif", ".tif", ".tiff",
        ".svg", ".ppm", ".pgm",  ".pbm",  ".pnm", ".pam",
    };
    std::vector<std::string> pictures;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const bool picture = std::find(std::begin(pictureExtensions), std::end(pictureExtensions),
                                       extension) != std::end(pictureExtensions);
        if (picture && !entry.path().filename().string().starts_with('.') &&
            !entry.is_directory(error)) {
            pictures.push_back(entry.path().string());
        }
    }
    if (error) {
        fail("cannot read the folder " + quotedName(folder) + ": " + error.message());
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// A line on a terminal's standard error, rewritten as pictures are done.
class Progress {
public:
    Progress(size_t total, bool quiet)
        : total(total), shown(!quiet && isatty(STDERR_FILENO) != 0),
          start(std::chrono::steady_clock::now())
    {
    }
    void show(size_t done) const
    {
        if (!shown) {
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = seconds > 0 ? double(done) / seconds : 0;
        char line[120];
        std::snprintf(line, sizeof line, "\r\033[K%zu/%zu pictures, %.1f a second", done, total,
                      rate);
        std::string text = line;
        if (rate > 0 && done < total) {
            text += ", " + std::to_string(std::lround(double(total - done) / rate)) + " s left";
        }
        std::fputs(text.c_str(), stderr);
    }
    // Makes room for another line on standard error.
    void clear() const
    {
        if (shown) {
            std::fputs("\r\033[K", stderr);
        }
    }

private:
    size_t total;
    bool shown;
    std::chrono::steady_clock::time_point start;
};

// Encodes many pictures, each on the next free core, and writes what each
// gave in the order given; a picture that fails is said and the rest go on.
int encodeMany(const Arguments& arguments, const std::vector<std::string>& files)
{
    const size_t total = files.size();
    std::vector<std::string> outputs;
    if (arguments.outDir != nullptr) {
        std::map<std::string, const std::string*> writers;
        for (const std::string& file : files) {
            const std::filesystem::path path = std::filesystem::path(arguments.outDir) /
                                               std::filesystem::path(file).stem() += ".txt";
            const auto [at, added] = writers.emplace(path.string(), &file);
            if (!added) {
                misuse(quotedName(*at->second) + " and " + quotedName(file) + " would both write " +
                       quotedName(path.string()));
            }
            outputs.push_back(path.string());
        }
        std::error_code error;
        std::filesystem::create_directories(arguments.outDir, error);
        if (error) {
            fail("cannot make the folder " + quotedName(arguments.outDir) + ": " + error.message());
        }
    }

    // The pictures keep every core busy; one search on several threads as
    // well would only add the cost of starting and joining them.
    Arguments each = arguments;
    if (!arguments.threadsGiven) {
        each.threads = 1;
    }
    std::vector<std::optional<Result>> results(total);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next = 0;
    std::atomic<size_t> done = 0;
    auto work = [&] {
        for (size_t i; (i = next++) < total;) {
            Result result = encodeFile(files[i].c_str(), each);
            {
                const std::lock_guard lock(mutex);
                results[i] = std::move(result);
                ++done;
            }
            finished.notify_one();
        }
    };
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(coreCount(), total); ++w) {
        workers.emplace_back(work);
    }

    const Progress progress(total, arguments.quiet);
    int status = 0;
    for (size_t i = 0; i < total; ++i) {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(250),
                                  [&] { return results[i].has_value(); })) {
            progress.show(done);
        }
        const Result result = std::move(*results[i]);
        results[i].reset();
        lock.unlock();

        const char* file = files[i].c_str();
        progress.clear();
        if (!result.fault.empty()) {
            std::fprintf(stderr, "picturetext: %s\n", result.fault.c_str());
            status = exitFault;
        } else {
            noteOneColour(arguments, file, result);
            if (arguments.stats && !arguments.quiet) {
                std::fprintf(stderr, "%s: %s\n", file, statistics(result).c_str());
            }
            if (arguments.json) {
                failOn(writeStandardOutput(jsonLine(file, result)));
            }
            if (arguments.outDir != nullptr) {
                const std::string fault = writeOutputFile(
                    outputs[i], arguments.cxx ? cxxLiteral(result.text) : result.text + "\n");
                if (!fault.empty()) {
                    std::fprintf(stderr, "picturetext: %s\n", fault.c_str());
                    status = exitFault;
                }
            }
        }
        progress.show(done);
    }
    progress.clear();
    return status;
}

int runEncode(const Arguments& arguments)
{
    if (arguments.mode == Mode::maxLength && arguments.maxLength < Search::shortestTextLength()) {
        fail("--max-length " + std::to_string(arguments.maxLength) +
             " is below the shortest text, " + std::to_string(Search::shortestTextLength()) +
             " characters");
    }
    const bool many = arguments.files.size() > 1 || arguments.outDir != nullptr ||
                      std::any_of(arguments.files.begin(), arguments.files.end(), isFolder);
    if (!many) {
        if (arguments.preview != nullptr && toStandardOutput(arguments.out) &&
            std::strcmp(arguments.preview, "-") == 0) {
            misuse("--preview - and the text cannot share standard output; give the text -o "
                   "FILE or the preview a file");
        }
        if (arguments.preview != nullptr && arguments.out != nullptr &&
            std::strcmp(arguments.preview, arguments.out) == 0) {
            misuse("--preview and -o name the same file, " + quotedName(arguments.out));
        }
        return encodeOne(arguments);
    }
    if (arguments.outDir == nullptr && !arguments.json) {
        misuse("several pictures need --out-dir DIR or --json");
    }
    if (arguments.preview != nullptr || arguments.out != nullptr) {
        misuse("--preview and -o take one picture; several take --out-dir DIR or --json");
    }
    if (arguments.files.empty()) {
        misuse("--out-dir takes files or folders, not standard input");
    }
    std::vector<std::string> files;
    for (const char* file : arguments.files) {
        if (std::strcmp(file, "-") == 0) {
            misuse("several pictures are files or folders, not standard input");
        }
        if (isFolder(file)) {
            const std::vector<std::string> pictures = picturesIn(file);
            files.insert(files.end(), pictures.begin(), pictures.end());
        } else {
            files.push_back(file);
        }
    }
    if (files.empty()) {
        fail("no pictures in " + quotedName(arguments.files[0]));
    }
    return encodeMany(arguments, files);
}

void runPng(const Arguments& arguments)
{
    if (toStandardOutput(arguments.out) && isatty(STDOUT_FILENO) != 0) {
        fail("not writing a PNG to a terminal; use -o OUT or redirect the output");
    }
    const char* file = arguments.files.empty() ? nullptr : arguments.files[0];
    PictureStore picture{};
    failOn(readWithin(readInput(file, pictureInputLimit), file, arguments, picture, nullptr));
    std::string png;
    failOn(writePng({&picture, 1}, arguments.scale, png));
    failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out, png));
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
        misuse("unknown command " + quotedName(name));
    }
    const Command command = entry->command;
    const Arguments arguments = parse(command, name, argc, argv);
    failOn(startImages(argv[0]));

    if (command == encodeCommand) {
        return runEncode(arguments);
    }
    if (command == decodeCommand) {
        const char* file = arguments.files.empty() ? nullptr : arguments.files[0];
        PictureStore picture{};
        failOn(readText(readInput(file, longestTextInput), picture), file);
        failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out,
                               listing(picture)));
    } else {
        runPng(arguments);
    }
    return 0;
}
