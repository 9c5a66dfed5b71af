#include "encoding.h"
#include "faults.h"
#include "input_file.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace picturetext::cli {

namespace {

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

} // namespace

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

} // namespace picturetext::cli
