/*
 * Parses WIDTHxHEIGHTxCHANNELS into a shape, and encodes pixel bytes that carry no header of their
 * own. encodeRaw takes the shape from the arguments, checks its total size, reads the file,
 * converts the bytes and encodes the picture. A failing step leaves its fault in the result and
 * ends the sequence.
 */
#include "raw_input.h"
#include "faults.h"
#include "input_file.h"
#include "picture_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace picturetext::cli {

RawShape rawShapeNamed(std::string_view option, const char* text)
{
    RawShape shape;
    int32_t* const parts[] = {&shape.width, &shape.height, &shape.channels};
    const char* at = text;
    for (size_t i = 0; i < std::size(parts); ++i) {
        char* end = nullptr;
        errno = 0;
        // strtol would skip spaces and take a sign, so a part must open with a digit; otherwise
        // end stays null and the test below refuses it.
        const long value = *at >= '0' && *at <= '9' ? std::strtol(at, &end, 10) : 0;
        // In "12x8x3" an x must follow 12 and 8, and the terminator must follow 3, so a fourth
        // part or trailing text is refused.
        const char expected = i + 1 < std::size(parts) ? 'x' : '\0';
        if (end == nullptr || errno != 0 || value < 1 || value > INT_MAX || *end != expected) {
            shape = {};
            break;
        }
        *parts[i] = int32_t(value);
        at = end + 1;
    }
    if (shape.channels < 1 || shape.channels > 4) {
        misuse(std::string(option) +
               " takes WIDTHxHEIGHTxCHANNELS, each a whole number above 0 and CHANNELS 1 to 4, "
               "not " +
               quotedName(text));
    }
    return shape;
}

Result encodeRaw(const char* file, const Arguments& arguments)
{
    const RawShape& raw = arguments.raw;
    // 64 bits suffice: two sides of INT_MAX and 4 channels come to just under 2^64.
    const uint64_t size = uint64_t(raw.width) * uint64_t(raw.height) * uint64_t(raw.channels);
    Result result;
    if (size > pictureInputLimit) {
        result.fault = "raw pixels of " + std::to_string(raw.width) + " x " +
                       std::to_string(raw.height) + " x " + std::to_string(raw.channels) +
                       " are more than the " + std::to_string(pictureInputLimit) + "-byte limit";
        return result;
    }
    std::string bytes;
    result.fault = readPictureFile(file, arguments, bytes);
    if (!result.fault.empty()) {
        result.faultName = faultName::unreadableFile;
        return result;
    }
    result.fault = named(file, readRaw(bytes, raw.width, raw.height, raw.channels, arguments.fit,
                                       result.input, &result.facts));
    if (!result.fault.empty()) {
        result.faultName = faultName::unreadablePicture;
        return result;
    }
    encodeFitted(arguments, result);
    return result;
}

} // namespace picturetext::cli
