// The commands and options picturetext takes, and what they come to.
#pragma once

#include "picture_io.h"
#include "picturetext/picturetext.h"
#include "search.h"
#include "watchdog.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace picturetext::cli {

inline constexpr int defaultScale = 8;

enum Command : unsigned { encodeCommand = 1, decodeCommand = 2, pngCommand = 4, renderCommand = 8 };

// What render writes.
enum class Drawing { dataUrl, svg, css };

enum class Mode { automatic, maxLength, minPsnr, exact };

// Raw pixels as --raw describes them: 8-bit samples, interleaved.
struct RawShape {
    int32_t width = 0; // 0 when the input is a picture file, not raw pixels
    int32_t height = 0;
    int32_t channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

struct Arguments {
    unsigned command = 0;
    Mode mode = Mode::automatic;
    std::string_view modeOption; // the option that chose the mode
    size_t maxLength = Search::defaultLength;
    double minPsnr = 0;
    int32_t effort = Search::defaultEffort;
    int32_t threads = 0;
    bool threadsGiven = false;
    FitOptions fit;
    bool cxx = false;
    bool transparent = false;
    // The form encode writes, or decode and png read (a picturetext_form).
    int form = PICTURETEXT_FORM_AUTO;
    bool stats = false;
    bool json = false;
    bool quiet = false;
    const char* preview = nullptr;
    int scale = defaultScale;
    const char* out = nullptr;
    const char* outDir = nullptr;
    const char* filesFrom = nullptr; // a list of pictures read as it comes
    char listSeparator = '\n';       // or NUL, with --null
    bool skipDone = false;
    RawShape raw;
    std::vector<const char*> files;
    double timeLimit = defaultTimeLimit;
    Drawing drawing = Drawing::dataUrl;
    std::string_view drawingOption; // the option that chose the drawing
    bool soft = false;
    int width = 0; // 0: not given (the picture's own 32 x 32)
    int height = 0;
    bool dataUrl = false;
};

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

extern const std::span<const Option> options;

struct CommandEntry {
    std::string_view name;
    Command command;
    const char* operands;
    const char* help;
};

extern const std::span<const CommandEntry> commands;

// The arguments after the command's name; misuse ends the process.
Arguments parse(Command command, std::string_view commandName, int argc, char** argv);

// Whether -o names standard output, as when it is not given.
bool toStandardOutput(const char* out);

} // namespace picturetext::cli
