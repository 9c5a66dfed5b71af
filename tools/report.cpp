/*
 * Turns an encoding result into text: a statistics line, notes, a C++ literal and JSON records.
 * Small formatters for colours, counts and PSNR feed the larger functions, which return strings;
 * only note prints, to standard error. Where there is no finite PSNR or no background, the
 * statistics line says "exact" or leaves the background out, while the JSON record writes null.
 */
#include "report.h"
#include "faults.h"
#include "json_string.h"
#include "picturetext/picturetext.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace picturetext::cli {

std::string colourName(Colour colour)
{
    if (colour == PictureModel::colourOf(0, 0, 0)) {
        return "black";
    }
    if (colour == PictureModel::colourOf(255, 255, 255)) {
        return "white";
    }
    // Seven characters and the terminator fill the buffer exactly. %06lx pads with zeros, so a
    // value of 0xff gives #0000ff.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06lx", hexOfColour(colour));
    return hex;
}

std::string counted(size_t count, const char* noun)
{
    // Only a count of 1 drops the s, so 0 gives "0 colours".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string psnrText(const Result& result)
{
    char psnr[32] = "exact";
    // The default stands for an infinite PSNR, which is what a picture without error has; %.2f
    // would print it as inf.
    if (std::isfinite(result.psnr)) {
        std::snprintf(psnr, sizeof psnr, "%.2f dB", result.psnr);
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

void note(const Arguments& arguments, const char* file, const std::string& message)
{
    if (!arguments.quiet) {
        std::fprintf(stderr, "picturetext: %s\n",
                     (arguments.files.size() > 1 ? named(file, message) : message).c_str());
    }
}

void noteOneColour(const Arguments& arguments, const char* file, const Result& result)
{
    // Once the picture is flattened to one colour, pixel 0 speaks for all of it in the warning.
    if (result.flattenedToOneColour) {
        note(arguments, file,
             "warning: the picture is all " + colourName(result.input.pixels[0]) +
                 " once flattened over its background, though the input has more colours; try "
                 "another --background");
    }
}

std::string cxxLiteralOf(const std::string& text)
{
    // Called twice: without a buffer for the length, then to fill the string, whose own terminator
    // takes the extra byte.
    std::string literal(picturetext_cxx_literal(text.data(), text.size(), nullptr, 0), '\0');
    picturetext_cxx_literal(text.data(), text.size(), literal.data(), literal.size() + 1);
    return literal;
}

std::string jsonLine(const char* file, const Result& result, const std::string& dataUrl)
{
    std::string psnr = "null";
    // JSON has no infinity or NaN, so a PSNR that is not finite stays null.
    if (std::isfinite(result.psnr)) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f", result.psnr);
        psnr = figure;
    }
    const std::string background = result.facts.background == autoBackground
                                       ? "null"
                                       : jsonString(colourName(result.facts.background));
    // The transparent and data_url keys appear only when they apply, while psnr and background are
    // always present and may be null.
    std::string line = "{";
    line += jsonNamedBytes("file", file) + ",\"text\":" + jsonString(result.text) +
            ",\"length\":" + std::to_string(result.text.size()) + ",\"psnr\":" + psnr +
            ",\"colours\":" + std::to_string(result.colours) + ",\"background\":" + background +
            ",\"width\":" + std::to_string(result.facts.width) +
            ",\"height\":" + std::to_string(result.facts.height) +
            (result.clear ? ",\"transparent\":true" : "") +
            (dataUrl.empty() ? "" : ",\"data_url\":" + jsonString(dataUrl)) + "}\n";
    return line;
}

std::string jsonFaultLine(const char* file, const std::string& fault, const char* faultName)
{
    std::string line = "{";
    line += jsonNamedBytes("file", file) + ",\"error\":" + jsonString(fault) +
            ",\"fault\":" + jsonString(faultName) + "}\n";
    return line;
}

std::string jsonSkippedLine(const char* file)
{
    std::string line = "{";
    line += jsonNamedBytes("file", file) + ",\"skipped\":true}\n";
    return line;
}

} // namespace picturetext::cli
