#include "options.h"
#include "faults.h"
#include "help.h"
#include "input_file.h"
#include "picturetext/picturetext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace picturetext::cli {

namespace {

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

Colour backgroundNamed(const char* text)
{
    long colour = 0;
    if (picturetext_parse_colour(text, std::strlen(text), &colour) != PICTURETEXT_OK) {
        misuse("--background takes auto, black, white, rrggbb, #rrggbb, rgb or #rgb, not " +
               quotedName(text));
    }
    return backgroundOfHex(colour);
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

void setForm(Arguments& arguments, Form form, std::string_view option)
{
    if (arguments.form != Form::dataUrl && arguments.form != form) {
        misuse(std::string(arguments.formOption) + " and " + std::string(option) +
               " cannot be used together");
    }
    arguments.form = form;
    arguments.formOption = option;
}

// WxH, each a whole number of CSS pixels.
void setSize(Arguments& arguments, std::string_view option, const char* text)
{
    constexpr size_t largest = 65535;
    const char* cross = std::strchr(text, 'x');
    if (cross == nullptr) {
        misuse(std::string(option) + " takes WIDTHxHEIGHT, not " + quotedName(text));
    }
    const std::string width(text, cross);
    arguments.width = int(wholeNumber(option, width.c_str(), 1, largest));
    arguments.height = int(wholeNumber(option, cross + 1, 1, largest));
}

constexpr Option optionTable[] = {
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
     [](Arguments& a, std::string_view name, const char*) { setForm(a, Form::svg, name); }},
    {"--css", "", nullptr, renderCommand,
     "CSS declarations for an element's style: aspect-ratio and a background of that SVG",
     [](Arguments& a, std::string_view name, const char*) { setForm(a, Form::css, name); }},
    {"--soft", "", nullptr, renderCommand,
     "smooth the picture, as a blur placeholder looks (a data URL is then the SVG's)",
     [](Arguments& a, std::string_view, const char*) { a.soft = true; }},
    {"--size", "", "WxH", renderCommand,
     "draw it W x H CSS pixels, its proportions those (default 32x32; not for the image's "
     "own data URL)",
     [](Arguments& a, std::string_view name, const char* value) { setSize(a, name, value); }},
    {"--transparent", "", nullptr, encodeCommand | renderCommand,
     "black pixels are clear in the data URL (alpha 0; every other pixel opaque)",
     [](Arguments& a, std::string_view, const char*) { a.transparent = true; }},
    {"--fit", "", "F", encodeCommand | pngCommand | renderCommand,
     "contain (whole picture, padded), cover (centre cropped) or stretch; default contain",
     [](Arguments& a, std::string_view, const char* value) { a.fit.fit = fitNamed(value); }},
    {"--background", "", "C", encodeCommand | pngCommand | renderCommand,
     "what padding and transparency become: auto (black, or white for a mostly dark "
     "picture), black, white, rrggbb, #rrggbb, rgb or #rgb; default auto",
     [](Arguments& a, std::string_view, const char* value) {
         a.fit.background = backgroundNamed(value);
     }},
    {"--time-limit", "", "S", encodeCommand | pngCommand | renderCommand,
     "give up reading a picture after S seconds (default 10)",
     [](Arguments& a, std::string_view name, const char* value) {
         a.timeLimit = positiveNumber(name, value, "seconds");
     }},
    {"--output", "-o", "OUT", encodeCommand | decodeCommand | pngCommand | renderCommand,
     "write to OUT ('-' for standard output), replacing it whole",
     [](Arguments& a, std::string_view, const char* value) { a.out = value; }},
};

constexpr CommandEntry commandTable[] = {
    {"encode", encodeCommand, "[FILE|FOLDER...]",
     "write the picture's text, one line; for several pictures or a folder's, with --out-dir "
     "or --json, on every core"},
    {"decode", decodeCommand, "[FILE]", "read a text and write its listing"},
    {"png", pngCommand, "[FILE]", "write the picture as a PNG"},
    {"render", renderCommand, "[FILE]",
     "write the picture for a page that shows it with no script: by default a data URL of "
     "its image (WebP lossless), one line"},
};

} // namespace

const std::span<const Option> options = optionTable;
const std::span<const CommandEntry> commands = commandTable;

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
        const auto option =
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

bool toStandardOutput(const char* out)
{
    return out == nullptr || std::strcmp(out, "-") == 0;
}

} // namespace picturetext::cli
