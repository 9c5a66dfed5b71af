// picturetext: turns any picture into the text the picture program carries,
// a text back into the program's listing, and a picture into a PNG.
#include "picturetext/picturetext.h"
#include "batch.h"
#include "batch_outputs.h"
#include "encoding.h"
#include "faults.h"
#include "help.h"
#include "input_file.h"
#include "options.h"
#include "output_file.h"
#include "picture_hint.h"
#include "picture_io.h"
#include "raw_input.h"
#include "render.h"
#include "report.h"
#include "stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

using namespace picturetext;
using namespace picturetext::cli;

namespace {

constexpr int previewScale = 8;

// What goes out for a text. A DEL, which a terminal does not show, would
// be lost in copying the text from it: a terminal gets the literal.
std::string textOutput(const Arguments& arguments, const std::string& text)
{
    // Descriptor 1 may be a terminal even when -o names a file, so both are asked: only a text
    // that really goes to the screen is changed.
    const bool terminal = toStandardOutput(arguments.out) && isatty(STDOUT_FILENO) != 0;
    if (!arguments.cxx && terminal && text.find(char(RangeCoder::lastDigit)) != text.npos) {
        note(arguments, nullptr,
             "the text holds DEL (0x7F), which a terminal does not show; writing it as a C++ "
             "literal, which decode and png read too (redirect the output for the text itself)");
        return cxxLiteralOf(text);
    }
    return arguments.cxx ? cxxLiteralOf(text) : text + "\n";
}

// Encodes one picture, from a file or, with none named, from standard input. The preview goes out
// before the text, so a preview that cannot be written ends the run with no text written.
int encodeOne(const Arguments& arguments)
{
    const char* file = arguments.files.empty() ? nullptr : arguments.files[0];
    // Asked before encoding, as either output would replace the picture it is made from. Standard
    // input and an output not given have no name to compare.
    for (const char* output : {arguments.out, arguments.preview}) {
        if (file != nullptr && output != nullptr && sameFile(file, output)) {
            fail(wouldReplace(file, output, file));
        }
    }
    const Result result =
        arguments.raw.width != 0 ? encodeRaw(file, arguments) : encodeFile(file, arguments);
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
    if (result.clear && arguments.form != PICTURETEXT_FORM_SAFE && !arguments.json) {
        note(arguments, nullptr,
             "a plain text cannot say that its black is clear: keep that beside it, or use "
             "--form safe, which carries it");
    }
    // `out` may be null, from which no std::string can be made, so standard output goes by the
    // name "-".
    failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out,
                           arguments.json
                               ? jsonLine(file == nullptr ? "-" : file, result,
                                          dataUrlOnRequest(result.picture, result.clear, arguments))
                               : textOutput(arguments, result.text)));
    return 0;
}

// Refuses options that do not fit together, then takes one of three routes: encodeStream for a
// list, encodeOne for a single picture, encodeMany for several or a folder. The checks rely on
// misuse and fail not returning, and later ones count on what earlier ones ruled out.
int runEncode(const Arguments& arguments)
{
    if (arguments.dataUrl && !arguments.json) {
        misuse("--data-url shapes the --json records; give --json with it");
    }
    // The option's own range is the plain text's; a safe text is longer.
    const size_t shortestSafe = picturetext_safe_length(picturetext_shortest_length());
    if (arguments.form == PICTURETEXT_FORM_SAFE && arguments.mode == Mode::maxLength &&
        arguments.maxLength < shortestSafe) {
        fail("--max-length " + std::to_string(arguments.maxLength) +
             " is below the shortest safe text, " + std::to_string(shortestSafe) + " characters");
    }
    if (arguments.skipDone && arguments.outDir == nullptr) {
        misuse("--skip-done needs --out-dir DIR, where the texts already written are");
    }
    if (arguments.listSeparator != '\n' && arguments.filesFrom == nullptr) {
        misuse("--null tells how --files-from's names end; give --files-from LIST");
    }
    if (arguments.raw.width != 0 && (arguments.files.size() > 1 || arguments.outDir != nullptr ||
                                     arguments.filesFrom != nullptr)) {
        misuse("--raw takes one picture, from a FILE or standard input");
    }
    // Settled before `many` is worked out: a list leaves `files` empty, which could otherwise pass
    // for one picture from standard input.
    if (arguments.filesFrom != nullptr) {
        if (!arguments.files.empty()) {
            misuse("--files-from takes the pictures from its list, not " +
                   quotedName(arguments.files[0]));
        }
        if (arguments.outDir == nullptr && !arguments.json) {
            misuse("--files-from needs --out-dir DIR or --json");
        }
        if (arguments.preview != nullptr || arguments.out != nullptr) {
            misuse("--preview and -o take one picture; a list takes --out-dir DIR or --json");
        }
        return encodeStream(arguments);
    }
    // An output folder makes even one file a batch, and so does a folder among the files: `encode
    // photos`, with photos a folder, is refused below unless --out-dir or --json is given. No file
    // and no --out-dir means one picture from standard input.
    const bool many = arguments.files.size() > 1 || arguments.outDir != nullptr ||
                      std::any_of(arguments.files.begin(), arguments.files.end(), isFolder);
    if (!many) {
        // encodeOne would write the PNG and then the text to the same stream, where a reader could
        // not easily part them.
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
    // Reached with no files only when --out-dir is given. Past this check files[0] exists, which
    // the message for an empty folder below needs.
    if (arguments.files.empty()) {
        misuse("--out-dir takes files or folders, not standard input");
    }
    for (const char* file : arguments.files) {
        if (std::strcmp(file, "-") == 0) {
            misuse("several pictures are files or folders, not standard input");
        }
    }
    std::vector<Input> inputs = inputsNamed(arguments.files);
    if (inputs.empty()) {
        fail("no pictures in " + quotedName(arguments.files[0]));
    }
    return encodeMany(arguments, std::move(inputs));
}

// The one picture png and render draw: a text (which may declare its black
// clear, said in `clear`) or, unless the form says a text, any picture the
// readers take.
PictureStore pictureToDraw(const Arguments& arguments, bool& clear)
{
    const char* file = arguments.files.empty() ? nullptr : arguments.files[0];
    PictureStore picture{};
    std::string bytes;
    // One read serves both attempts below, as piped standard input cannot be read twice.
    failOn(readPictureFile(file, arguments, bytes));
    clear = false;
    // The text is tried first. With a form given, its fault is final; with the automatic form the
    // fault is dropped and the same bytes go to the picture readers, whose own fault is then the
    // one reported.
    const std::string textFault = readText(bytes, picture, arguments.form, &clear);
    if (arguments.form != PICTURETEXT_FORM_AUTO) {
        failOn(textFault, file);
    } else if (!textFault.empty()) {
        failOn(readWithin(bytes, file, arguments, picture, nullptr));
    }
    return picture;
}

// The terminal check comes before any reading, so the refusal does not wait for standard input to
// end.
void runPng(const Arguments& arguments)
{
    if (toStandardOutput(arguments.out) && isatty(STDOUT_FILENO) != 0) {
        fail("not writing a PNG to a terminal; use -o OUT or redirect the output");
    }
    bool clear = false;
    const PictureStore picture = pictureToDraw(arguments, clear);
    std::string png;
    // The writer takes a run of pictures, here just one. Either the text's own declaration or the
    // option is enough to ask for transparency.
    failOn(writePng({&picture, 1}, arguments.scale, png, clear || arguments.transparent));
    failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out, png));
}

// Follows the same path as runPng, without its terminal check. The option check needs no input, so
// it too comes before the read.
void runRender(const Arguments& arguments)
{
    if (arguments.width != 0 && arguments.drawing == Drawing::dataUrl && !arguments.soft) {
        misuse("--size draws an SVG: give --svg, --css or --soft with it");
    }
    bool clear = false;
    const PictureStore picture = pictureToDraw(arguments, clear);
    std::string placeholder;
    failOn(renderPlaceholder(picture, clear || arguments.transparent, arguments, placeholder));
    failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out, placeholder));
}

} // namespace

// Looks the first argument up in the command table, parses the arguments for that command and runs
// it. Faults leave through misuse, fail and failOn, so reaching the end means success; only encode
// returns a status of its own.
int main(int argc, char** argv)
{
    if (argc < 2) {
        misuse("no command given");
    }
    const std::string_view name = argv[1];
    // showHelp and showVersion must end the process: on return, the option would go on to be
    // looked up as a command.
    if (name == "--help" || name == "-h") {
        showHelp();
    }
    if (name == "--version") {
        if (argc > 2) {
            misuse("--version takes nothing more");
        }
        showVersion();
    }
    const auto entry = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const CommandEntry& c) { return c.name == name; });
    // misuse must not return, as `entry` would then be read past the table's end.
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
        std::string bytes;
        std::string fault = readInputFile(file, longestTextInput, bytes);
        if (fault.empty()) {
            fault = named(file, readText(bytes, picture, arguments.form));
        }
        // A PNG given to decode starts with the byte 0x89, above the text's last digit 0x7F, so
        // the fault gains "; it looks like a PNG picture" and the advice to encode it. Empty bytes
        // add nothing.
        if (!fault.empty()) {
            fail(fault + pictureHint(bytes));
        }
        failOn(writeOutputFile(toStandardOutput(arguments.out) ? "-" : arguments.out,
                               listing(picture)));
    } else if (command == pngCommand) {
        runPng(arguments);
    } else {
        // Whatever is not encode, decode or png is rendered, so a new command in the table needs a
        // branch of its own above.
        runRender(arguments);
    }
    return 0;
}
