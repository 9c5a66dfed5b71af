// picturetext: turns a 32 x 32 picture into the text the picture program
// carries, a text back into the program's listing, and a picture into a PNG.
#include "input_file.h"
#include "output_file.h"
#include "picture_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char usage[] = "usage: picturetext encode [--cxx] [FILE]\n"
                         "       picturetext decode [FILE]\n"
                         "       picturetext png [--scale N] [-o OUT] [FILE]\n"
                         "       picturetext --help\n";

constexpr char help[] =
    "\n"
    "Converts between 32 x 32 pictures and the 310-odd character texts that\n"
    "the picture program carries. FILE is read, or standard input when FILE\n"
    "is absent or '-'.\n"
    "\n"
    "  encode      read a picture (PNG, PPM P3/P6 with maxval 255, or a\n"
    "              listing as the picture program prints it) and write its text\n"
    "    --cxx     write the text as a C++ string literal instead\n"
    "  decode      read a text and write its listing\n"
    "  png         read a picture and write it as a PNG\n"
    "    --scale N draw each pixel as an N x N block (1 to 64, default 8)\n"
    "    -o OUT    write to OUT instead of standard output ('-')\n"
    "\n"
    "Exit status: 0 on success, 1 on bad input or a failed write, 2 on misuse.\n";

constexpr int exitFault = 1;
constexpr int exitUsage = 2;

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

// A picture file of any size may arrive; a text never exceeds the longest
// the model can produce, plus its newline.
constexpr size_t pictureInputLimit = size_t(256) << 20;
constexpr size_t textInputLimit = size_t(PictureModel::maxTextLength) + 1;

std::string readInput(const char* path, size_t limit)
{
    std::string bytes;
    failOn(readInputFile(path, limit, bytes));
    return bytes;
}

Picture readPictureFrom(const char* path)
{
    Picture picture{};
    failOn(readPicture(readInput(path, pictureInputLimit), picture));
    return picture;
}

struct Arguments {
    bool cxx = false;
    int scale = 8;
    const char* out = nullptr;
    const char* file = nullptr;
};

int parseScale(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > maxScale) {
        misuse(std::string("--scale takes a whole number from 1 to ") + std::to_string(maxScale) +
               ", not '" + text + "'");
    }
    return int(value);
}

Arguments parse(std::string_view command, int argc, char** argv)
{
    Arguments arguments;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (options && argument == "--") {
            options = false;
        } else if (options && command == "encode" && argument == "--cxx") {
            arguments.cxx = true;
        } else if (options && command == "png" && argument == "--scale" && hasValue) {
            arguments.scale = parseScale(argv[++i]);
        } else if (options && command == "png" && argument == "-o" && hasValue) {
            arguments.out = argv[++i];
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            misuse("unknown option '" + std::string(argument) + "' for " + std::string(command) +
                   " (or it lacks its value)");
        } else if (arguments.file == nullptr) {
            arguments.file = argv[i];
        } else {
            misuse("more than one input file");
        }
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        misuse("no command given");
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        failOn(writeStandardOutput(std::string(usage) + help));
        return 0;
    }
    if (command != "encode" && command != "decode" && command != "png") {
        misuse("unknown command '" + std::string(command) + "'");
    }
    const Arguments arguments = parse(command, argc, argv);
    failOn(startImages(argv[0]));

    if (command == "encode") {
        std::string text;
        failOn(encodeText(readPictureFrom(arguments.file), text));
        failOn(writeStandardOutput(arguments.cxx ? cxxLiteral(text) : text + "\n"));
    } else if (command == "decode") {
        Picture picture{};
        failOn(readText(readInput(arguments.file, textInputLimit), picture));
        failOn(writeStandardOutput(listing(picture)));
    } else {
        const bool toStandardOutput =
            arguments.out == nullptr || std::strcmp(arguments.out, "-") == 0;
        if (toStandardOutput && isatty(STDOUT_FILENO) != 0) {
            fail("not writing a PNG to a terminal; use -o OUT or redirect the output");
        }
        std::string png;
        const Picture picture = readPictureFrom(arguments.file);
        failOn(writePng(std::span(&picture, 1), arguments.scale, png));
        failOn(toStandardOutput ? writeStandardOutput(png) : writeOutputFile(arguments.out, png));
    }
    return 0;
}
