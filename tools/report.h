// What picturetext says about each picture: the statistics line, notes on
// standard error and the JSON records.
#pragma once

#include "encoding.h"
#include "options.h"

#include <cstddef>
#include <string>

namespace picturetext::cli {

std::string colourName(Colour colour);

// "1 colour", "2 colours".
std::string counted(size_t count, const char* noun);

// "exact", or the PSNR in dB.
std::string psnrText(const Result& result);

// Length, PSNR, colours and any background, as --stats writes them.
std::string statistics(const Result& result);

// Said on standard error unless --quiet, about the file when there are several.
void note(const Arguments& arguments, const char* file, const std::string& message);

void noteOneColour(const Arguments& arguments, const char* file, const Result& result);

// The text as --cxx writes it, in the library's literal form.
std::string cxxLiteralOf(const std::string& text);

// The JSON record of one picture, on a line of its own; with a data URL
// (--data-url), carrying it too.
std::string jsonLine(const char* file, const Result& result, const std::string& dataUrl = {});

// The JSON record of a picture that failed: the fault's line as standard
// error has it, and the fault's name.
std::string jsonFaultLine(const char* file, const std::string& fault, const char* faultName);

// The record of a picture --skip-done left alone.
std::string jsonSkippedLine(const char* file);

} // namespace picturetext::cli
