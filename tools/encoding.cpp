#include "encoding.h"
#include "faults.h"
#include "input_file.h"
#include "picturetext/picturetext.h"
#include "watchdog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

namespace picturetext::cli {

namespace {

// What the search came to when it found no text reaching the target.
std::string unreached(const Arguments& arguments, size_t closestLength, double closestPsnr)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "--min-psnr %g not found; the closest found is %.2f dB at %zu characters",
                  arguments.minPsnr, closestPsnr, closestLength);
    return line;
}

// The library's encode, which alone decides what each target, and none,
// asks for.
// The longest plain text whose safe form fits `length`.
size_t plainBudget(size_t length)
{
    size_t plain = length;
    while (plain > 0 && picturetext_safe_length(plain) > length) {
        --plain;
    }
    return plain;
}

void encode(const Arguments& arguments, Result& result)
{
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    PictureModel::rgbOf(result.input, rgb);
    std::string text(PICTURETEXT_MAX_TEXT_LENGTH + 1, '\0');
    size_t length = 0;
    size_t where = 0;
    const bool safe = arguments.form == PICTURETEXT_FORM_SAFE;
    const size_t budget = arguments.mode != Mode::maxLength ? 0
                          : safe                            ? plainBudget(arguments.maxLength)
                                                            : arguments.maxLength;
    const int status = picturetext_encode_plain(
        rgb, budget, arguments.mode == Mode::minPsnr ? arguments.minPsnr : 0,
        arguments.mode == Mode::exact, arguments.effort, arguments.threads, text.data(),
        text.size(), &length, &result.psnr, &result.colours, &where);
    if (status != PICTURETEXT_OK) {
        result.faultName = picturetext_status_name(status);
    }
    if (status == PICTURETEXT_NOT_REACHED) {
        result.fault = unreached(arguments, length, result.psnr);
        return;
    }
    if (status != PICTURETEXT_OK) {
        char line[160];
        picturetext_message(status, where, nullptr, 0, line, sizeof line);
        result.fault = line;
        return;
    }
    text.resize(length);
    picturetext_decode(text.data(), text.size(), rgb, nullptr);
    result.picture = PictureModel::pictureOf(rgb);
    result.text = std::move(text);
    if (safe) {
        std::string safeText(picturetext_safe_length(length) + 1, '\0');
        picturetext_safe_text(result.text.data(), length, arguments.transparent ? 1 : 0,
                              safeText.data(), safeText.size(), &length, nullptr);
        safeText.resize(length);
        result.text = std::move(safeText);
    }
}

bool oneColour(const PictureStore& picture)
{
    return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                       [&](Colour c) { return c == picture.pixels[0]; });
}

// libvips keeps one log of faults for the whole process (SharedLog):
// pictures are read at once, and one that such a read cannot judge is read
// again alone, holding this uniquely.
std::shared_mutex imageLog;

// The line that ends the process when `what` outlasts the time limit.
std::string tookTooLong(const char* file, const char* what, const Arguments& arguments)
{
    char limit[64];
    std::snprintf(limit, sizeof limit, "%g", arguments.timeLimit);
    return "picturetext: " + inputName(file) + ": " + what + " took more than " + limit +
           " seconds (--time-limit)\n";
}

} // namespace

std::string readPictureFile(const char* file, const Arguments& arguments, std::string& bytes,
                            bool regularOnly)
{
    // Standard input may come from a pipe that is slow to fill; a named file
    // may be on a disk that hangs, or be a FIFO nobody writes.
    std::optional<Deadline> deadline;
    if (file != nullptr && std::string_view(file) != "-") {
        deadline.emplace(arguments.timeLimit, tookTooLong(file, "opening and reading", arguments));
    }
    return readInputFile(file, pictureInputLimit, bytes, regularOnly);
}

std::string readWithin(const std::string& bytes, const char* file, const Arguments& arguments,
                       PictureStore& picture, ImageFacts* facts)
{
    const std::string missed = tookTooLong(file, "reading", arguments);
    // Each part of a shared read has the whole limit, from when it holds the
    // lock: waiting while other pictures decode is no fault of this one.
    std::optional<Deadline> deadline;
    SharedLog shared{imageLog};
    shared.holding = [&](bool held) {
        if (held) {
            deadline.emplace(arguments.timeLimit, missed);
        } else {
            deadline.reset();
        }
    };
    std::string fault = readPicture(bytes, picture, arguments.fit, facts, &shared);
    if (shared.unsure) {
        const std::unique_lock lock(imageLog);
        const Deadline deadline(arguments.timeLimit, missed);
        fault = readPicture(bytes, picture, arguments.fit, facts);
    }
    return named(file, fault);
}

Result encodeFile(const char* file, const Arguments& arguments, bool regularOnly)
{
    Result result;
    const bool standardInput = file == nullptr || std::string_view(file) == "-";
    if (regularOnly && !standardInput) {
        result.fault = notRegularFile(file);
        if (!result.fault.empty()) {
            result.faultName = faultName::notRegularFile;
            return result;
        }
    }
    std::string bytes;
    result.fault = readPictureFile(file, arguments, bytes, regularOnly);
    if (!result.fault.empty()) {
        result.faultName = faultName::unreadableFile;
        return result;
    }
    result.fault = readWithin(bytes, file, arguments, result.input, &result.facts);
    if (!result.fault.empty()) {
        result.faultName = faultName::unreadablePicture;
        return result;
    }
    if (arguments.transparent) {
        // The picture over black and over white tells each pixel's alpha.
        Arguments overWhite = arguments;
        overWhite.fit.background = colourOfHex(0xFFFFFF);
        Arguments overBlack = arguments;
        overBlack.fit.background = colourOfHex(0);
        PictureStore white;
        PictureStore black;
        result.fault = readWithin(bytes, file, overWhite, white, nullptr);
        if (result.fault.empty()) {
            result.fault = readWithin(bytes, file, overBlack, black, nullptr);
        }
        if (!result.fault.empty()) {
            return result;
        }
        unsigned char blackRgb[PICTURETEXT_RGB_BYTES];
        unsigned char whiteRgb[PICTURETEXT_RGB_BYTES];
        unsigned char rgb[PICTURETEXT_RGB_BYTES];
        PictureModel::rgbOf(black, blackRgb);
        PictureModel::rgbOf(white, whiteRgb);
        picturetext_clear_black(blackRgb, whiteRgb, rgb);
        result.input = PictureModel::pictureOf(rgb);
        result.clear = true;
    }
    encodeFitted(arguments, result);
    result.fault = named(file, result.fault);
    return result;
}

void encodeFitted(const Arguments& arguments, Result& result)
{
    result.flattenedToOneColour = result.facts.severalColours && oneColour(result.input);
    encode(arguments, result);
}

} // namespace picturetext::cli
