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
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

using namespace picturetext;

namespace {

constexpr char usage[] = "usage: picturetext encode [options] [FILE]\n"
                         "       picturetext decode [FILE]\n"
                         "       picturetext png [--scale N] [-o OUT] [--fit F] [--background C] "
                         "[FILE]\n"
                         "       picturetext --help | --version\n";

constexpr char help[] =
    "\n"
    "Converts between pictures and the texts that the picture program carries.\n"
    "FILE is read, or standard input when FILE is absent or '-'. A picture is\n"
    "anything libvips reads (PNG, JPEG, WebP, GIF, TIFF, SVG, PPM, ...), fitted\n"
    "to 32 x 32, or a listing as the picture program prints it, or a text.\n"
    "\n"
    "  encode               write the picture's text, one line\n"
    "    --max-length N     the picture closest to the input whose text has at\n"
    "                       most N characters\n"
    "    --min-psnr DB      the shortest text whose picture reaches DB\n"
    "    --exact            the exact picture only; refuse more than 93 colours\n"
    "                       besides black\n"
    "                       (default: exact where the picture allows, else as\n"
    "                       --max-length 310)\n"
    "    --effort N         search effort, 1 to 9 (default 5)\n"
    "    --threads N        threads the search may use; 0, the default, for one\n"
    "                       per core (the text is the same for any number)\n"
    "    --cxx              write the text as a C++ string literal instead\n"
    "    --stats            write length, PSNR and colours to standard error\n"
    "    --preview OUT      write the fitted input and the text's picture side\n"
    "                       by side to OUT as a PNG\n"
    "  decode               read a text and write its listing\n"
    "  png                  write the picture as a PNG\n"
    "    --scale N          draw each pixel as an N x N block (1 to 64, default 8)\n"
    "    -o OUT             write to OUT ('-' for standard output)\n"
    "  encode and png:\n"
    "    --fit F            contain (whole picture, padded), cover (centre\n"
    "                       cropped) or stretch; default contain\n"
    "    --background C     what padding and transparency become: rrggbb,\n"
    "                       #rrggbb, black or white; default black\n"
    "\n"
    "An option's value may follow it or be joined to it: --scale=4. Files are\n"
    "replaced whole, keeping their mode; devices and FIFOs are written in place.\n"
    "Exit status: 0 on success, 1 on bad input or a failed write, 2 on misuse.\n";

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

[[noreturn]] void misuse(const std::string& message)
{
    std::fprintf(stderr, "picturetext: %s\n%s", message.c_str(), usage);
    std::exit(exitUsage);
}

enum Command : unsigned { encodeCommand = 1, decodeCommand = 2, pngCommand = 4 };

enum class Mode { automatic, maxLength, minPsnr, exact };

struct Arguments {
    Mode mode = Mode::automatic;
    size_t maxLength = pictureTextLength;
    double minPsnr = 0;
    int32_t effort = Search::defaultEffort;
    int32_t threads = 0;
    FitOptions fit{Fit::contain, 0};
    bool cxx = false;
    bool stats = false;
    const char* preview = nullptr;
    int scale = defaultScale;
    const char* out = nullptr;
    const char* file = nullptr;
};

struct KnownOption {
    std::string_view name;
    bool takesValue;
    unsigned commands;
};

constexpr KnownOption knownOptions[] = {
    {"--max-length", true, encodeCommand},
    {"--min-psnr", true, encodeCommand},
    {"--exact", false, encodeCommand},
    {"--effort", true, encodeCommand},
    {"--threads", true, encodeCommand},
    {"--cxx", false, encodeCommand},
    {"--stats", false, encodeCommand},
    {"--preview", true, encodeCommand},
    {"--fit", true, encodeCommand | pngCommand},
    {"--background", true, encodeCommand | pngCommand},
    {"--scale", true, pngCommand},
    {"-o", true, pngCommand},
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

void setMode(Arguments& arguments, Mode mode, std::string_view option, Mode& chosen,
             std::string_view& chosenOption)
{
    if (chosen != Mode::automatic && chosen != mode) {
        misuse(std::string(chosenOption) + " and " + std::string(option) +
               " cannot be used together");
    }
    chosen = mode;
    chosenOption = option;
    arguments.mode = mode;
}

[[noreturn]] void showHelp()
{
    failOn(writeStandardOutput(std::string(usage) + help));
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
    Mode chosen = Mode::automatic;
    std::string_view chosenOption;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options || argument.size() < 2 || argument[0] != '-') {
            if (arguments.file != nullptr) {
                misuse("more than one input file");
            }
            arguments.file = argv[i];
            continue;
        }
        if (argument == "--") {
            options = false;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            showHelp();
        }
        if (argument == "--version") {
            showVersion();
        }
        // --name=value, or --name followed by its value.
        const size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        const auto* known = std::find_if(std::begin(knownOptions), std::end(knownOptions),
                                         [&](const KnownOption& s) { return s.name == name; });
        if (known == std::end(knownOptions) || (known->commands & command) == 0) {
            misuse("unknown option '" + std::string(name) + "' for " + std::string(commandName));
        }
        const char* value = nullptr;
        if (equals != argument.npos) {
            if (!known->takesValue) {
                misuse("option " + std::string(name) + " takes no value");
            }
            value = argv[i] + equals + 1;
        } else if (known->takesValue) {
            if (i + 1 == argc) {
                misuse("option " + std::string(name) + " needs a value");
            }
            value = argv[++i];
        }

        if (name == "--max-length") {
            setMode(arguments, Mode::maxLength, name, chosen, chosenOption);
            arguments.maxLength = wholeNumber(name, value, 1, SIZE_MAX);
        } else if (name == "--min-psnr") {
            setMode(arguments, Mode::minPsnr, name, chosen, chosenOption);
            arguments.minPsnr = decibels(name, value);
        } else if (name == "--exact") {
            setMode(arguments, Mode::exact, name, chosen, chosenOption);
        } else if (name == "--effort") {
            arguments.effort = int32_t(wholeNumber(name, value, 1, Search::maxEffort));
        } else if (name == "--threads") {
            arguments.threads = int32_t(wholeNumber(name, value, 0, Search::maxThreads));
        } else if (name == "--cxx") {
            arguments.cxx = true;
        } else if (name == "--stats") {
            arguments.stats = true;
        } else if (name == "--preview") {
            arguments.preview = value;
        } else if (name == "--fit") {
            arguments.fit.fit = fitNamed(value);
        } else if (name == "--background") {
            arguments.fit.background = backgroundNamed(value);
        } else if (name == "--scale") {
            arguments.scale = int(wholeNumber(name, value, 1, maxScale));
        } else {
            arguments.out = value;
        }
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
        return fromSearch(
            Search::encodeWithin(input, arguments.maxLength, arguments.effort, arguments.threads));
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
        showVersion();
    }
    Command command = encodeCommand;
    if (name == "decode") {
        command = decodeCommand;
    } else if (name == "png") {
        command = pngCommand;
    } else if (name != "encode") {
        misuse("unknown command '" + std::string(name) + "'");
    }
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
