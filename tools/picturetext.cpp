// picturetext: turns a 32 x 32 picture into the text the picture program
// carries, a text back into the program's listing, and a picture into a PNG.
#include "picture_io.h"

#include <sys/stat.h>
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
    "    -o OUT    write to OUT instead of standard output\n"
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

std::string reason()
{
    return std::strerror(errno);
}

std::string readInput(const char* path)
{
    const bool standardInput = path == nullptr || std::strcmp(path, "-") == 0;
    FILE* file = standardInput ? stdin : std::fopen(path, "rb");
    if (file == nullptr) {
        fail(std::string("cannot open '") + path + "': " + reason());
    }
    std::string bytes;
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, count);
    }
    if (std::ferror(file) != 0) {
        fail(std::string("cannot read '") + (standardInput ? "standard input" : path) +
             "': " + reason());
    }
    if (!standardInput) {
        std::fclose(file);
    }
    return bytes;
}

void writeOutput(const std::string& bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        fail("write error: " + reason());
    }
}

// Writes through a temporary file in the same folder and renames it into
// place, so that OUT is either complete or untouched.
void writeFile(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
        ".picturetext-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        fail("cannot write '" + path + "': " + reason());
    }
    const mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (size_t written = 0; error == 0 && written < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count >= 0) {
            written += size_t(count);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        fail("cannot write '" + path + "': " + std::strerror(error));
    }
}

Picture readPictureFrom(const char* path)
{
    Picture picture{};
    failOn(readPicture(readInput(path), picture));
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
        writeOutput(std::string(usage) + help);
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
        writeOutput(arguments.cxx ? cxxLiteral(text) : text + "\n");
    } else if (command == "decode") {
        Picture picture{};
        failOn(readText(readInput(arguments.file), picture));
        writeOutput(listing(picture));
    } else {
        if (arguments.out == nullptr && isatty(STDOUT_FILENO) != 0) {
            fail("not writing a PNG to a terminal; use -o OUT or redirect the output");
        }
        std::string png;
        const Picture picture = readPictureFrom(arguments.file);
        failOn(writePng(std::span(&picture, 1), arguments.scale, png));
        if (arguments.out != nullptr) {
            writeFile(arguments.out, png);
        } else {
            writeOutput(png);
        }
    }
    return 0;
}
