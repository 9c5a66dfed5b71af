#include "picture_io.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

constexpr int32_t channelCount = 3;
constexpr int32_t maxChannel = 255;

Colour colourOf(int32_t first, int32_t second, int32_t third)
{
    return first | second << 8 | third << 16;
}

template <typename... Args> std::string format(const char* pattern, Args... args)
{
    char line[256];
    std::snprintf(line, sizeof line, pattern, args...);
    return line;
}

std::string dimensionsFault(long width, long height)
{
    return format("picture is %ld x %ld pixels, expected %d x %d", width, height, pictureWidth,
                  pictureHeight);
}

// PNG

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int32_t rgbaBytes = 4;
using RgbaPixels = png_byte[size_t(pixelCount) * rgbaBytes];

struct PngInput {
    const png_byte* data;
    size_t size;
    size_t offset;
    char message[200];
};

void readFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->offset) {
        png_error(png, "file is truncated");
    }
    std::memcpy(out, input->data + input->offset, count);
    input->offset += count;
}

void onPngError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, sizeof PngInput::message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so this function holds nothing that
// needs destroying; its faults end up in the message buffer.
bool readPngRows(png_structp png, png_infop info, RgbaPixels& rgba)
{
    auto* message = static_cast<char*>(png_get_error_ptr(png));
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width != pictureWidth || height != pictureHeight) {
        std::snprintf(message, sizeof PngInput::message, "%s",
                      dimensionsFault(long(width), long(height)).c_str());
        return false;
    }
    if (png_get_bit_depth(png, info) > 8) {
        std::snprintf(message, sizeof PngInput::message,
                      "16 bits per channel, only 8 are supported");
        return false;
    }
    // Palette, grey and transparency all become 8-bit RGBA.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_bytep rowPointers[pictureHeight];
    for (int32_t y = 0; y < pictureHeight; ++y) {
        rowPointers[y] = &rgba[size_t(y) * pictureWidth * rgbaBytes];
    }
    png_read_image(png, rowPointers);
    png_read_end(png, nullptr);
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// PPM

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

struct PpmReader {
    std::string_view bytes;
    size_t offset = 0;

    void skipSpaceAndComments()
    {
        while (offset < bytes.size()) {
            if (bytes[offset] == '#') {
                while (offset < bytes.size() && bytes[offset] != '\n') {
                    ++offset;
                }
            } else if (isSpace(bytes[offset])) {
                ++offset;
            } else {
                return;
            }
        }
    }

    // A decimal number, or -1 where there is none; anything above
    // 99,999 reads as 99,999, which every check below refuses.
    long number()
    {
        skipSpaceAndComments();
        const size_t start = offset;
        long value = 0;
        while (offset < bytes.size() && isDigit(bytes[offset])) {
            value = std::min(value * 10 + (bytes[offset] - '0'), 99'999L);
            ++offset;
        }
        return offset == start ? -1 : value;
    }
};

// Listing

// A word of the input as it may be shown in a message: short, and with
// anything unprintable replaced.
std::string shown(std::string_view word)
{
    std::string out(word.substr(0, 20));
    for (char& c : out) {
        c = c >= ' ' && c < 0x7F ? c : '?';
    }
    return out;
}

// One value of a listing line, exactly as the program writes it.
std::string listingValue(std::string_view word, int32_t line, int32_t& value)
{
    if (word.empty()) {
        return format("listing line %d: expected three values separated by single spaces", line);
    }
    if (word[0] == '-' && word.size() > 1 && isDigit(word[1])) {
        return format("listing line %d: negative value '%s'", line, shown(word).c_str());
    }
    for (const char c : word) {
        if (!isDigit(c)) {
            return format("listing line %d: '%s' is not a number", line, shown(word).c_str());
        }
    }
    if (word.size() > 1 && word[0] == '0') {
        return format("listing line %d: '%s' has a leading zero", line, shown(word).c_str());
    }
    if (word.size() > 3 || std::stoi(std::string(word)) > maxChannel) {
        return format("listing line %d: value %s is above %d", line, shown(word).c_str(),
                      maxChannel);
    }
    value = std::stoi(std::string(word));
    return {};
}

// Text

std::string textFault(PictureModel::TextCheck check, std::string_view text)
{
    using PictureModel::TextFault;
    switch (check.fault) {
    case TextFault::none:
        return {};
    case TextFault::badCharacter:
        return format("text: character 0x%02X at offset %d is not a digit (0x20 to 0x7F)",
                      static_cast<unsigned char>(text[check.where]), check.where);
    case TextFault::tooShort:
        return format("text: ends after %d characters, before the last pixel", check.where);
    case TextFault::leftOver:
        return format("text: %d characters left over after the last pixel, from offset %d",
                      int(text.size()) - check.where, check.where);
    case TextFault::tooManySlots:
        return format("text: pixel %d needs a colour slot beyond the %d there are", check.where,
                      PictureModel::maxSlots);
    }
    return "text: unknown fault";
}

} // namespace

std::string readPng(std::string_view bytes, Picture& picture)
{
    PngInput input{reinterpret_cast<const png_byte*>(bytes.data()), bytes.size(), 0, ""};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, input.message, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "PNG: out of memory";
    }
    png_set_read_fn(png, &input, readFromMemory);
    RgbaPixels rgba;
    const bool read = readPngRows(png, info, rgba);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) {
        return std::string("PNG: ") + input.message;
    }
    for (int32_t i = 0; i < pixelCount; ++i) {
        const png_byte* pixel = &rgba[size_t(i) * rgbaBytes];
        if (pixel[3] != 0xFF) {
            return format("PNG: pixel %d (row %d, column %d) is not fully opaque (alpha %d)", i,
                          i / pictureWidth, i % pictureWidth, pixel[3]);
        }
        picture[i] = colourOf(pixel[0], pixel[1], pixel[2]);
    }
    return {};
}

std::string readPpm(std::string_view bytes, Picture& picture)
{
    PpmReader reader{bytes};
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '3' && bytes[1] != '6')) {
        return "PPM: not a P3 or P6 file";
    }
    const bool plain = bytes[1] == '3';
    reader.offset = 2;
    const long width = reader.number();
    const long height = reader.number();
    const long maxval = reader.number();
    if (width < 0 || height < 0 || maxval < 0) {
        return format("PPM: header is incomplete or malformed at offset %d", int(reader.offset));
    }
    if (width != pictureWidth || height != pictureHeight) {
        return "PPM: " + dimensionsFault(width, height);
    }
    if (maxval != maxChannel) {
        return format("PPM: maxval is %ld, only %d is supported", maxval, maxChannel);
    }
    int32_t channels[channelCount];
    if (plain) {
        for (int32_t i = 0; i < pixelCount; ++i) {
            for (int32_t& channel : channels) {
                const long value = reader.number();
                if (value < 0) {
                    return format("PPM: pixel %d is missing or malformed (offset %d)", i,
                                  int(reader.offset));
                }
                if (value > maxChannel) {
                    return format("PPM: pixel %d has value %ld, above the maxval %d", i, value,
                                  maxChannel);
                }
                channel = int32_t(value);
            }
            picture[i] = colourOf(channels[0], channels[1], channels[2]);
        }
        reader.skipSpaceAndComments();
    } else {
        // One whitespace character ends the header; the samples follow.
        if (reader.offset >= bytes.size() || !isSpace(bytes[reader.offset])) {
            return format("PPM: header is incomplete or malformed at offset %d",
                          int(reader.offset));
        }
        ++reader.offset;
        const size_t needed = size_t(pixelCount) * channelCount;
        if (bytes.size() - reader.offset < needed) {
            return format("PPM: pixel data is truncated: %d of %d bytes",
                          int(bytes.size() - reader.offset), int(needed));
        }
        for (int32_t i = 0; i < pixelCount; ++i) {
            const auto* rgb =
                reinterpret_cast<const unsigned char*>(&bytes[reader.offset + size_t(i) * 3]);
            picture[i] = colourOf(rgb[0], rgb[1], rgb[2]);
        }
        reader.offset += needed;
    }
    if (reader.offset != bytes.size()) {
        return format("PPM: %d unexpected bytes after the pixels, from offset %d",
                      int(bytes.size() - reader.offset), int(reader.offset));
    }
    return {};
}

std::string readListing(std::string_view bytes, Picture& picture)
{
    int32_t lines = 0;
    for (const char c : bytes) {
        lines += c == '\n';
    }
    if (!bytes.empty() && bytes.back() != '\n') {
        return format("listing line %d: no newline at the end", lines + 1);
    }
    if (lines != pixelCount) {
        return format("listing has %d lines, expected %d", lines, pixelCount);
    }
    size_t offset = 0;
    for (int32_t i = 0; i < pixelCount; ++i) {
        const size_t endOfLine = bytes.find('\n', offset);
        std::string_view line = bytes.substr(offset, endOfLine - offset);
        offset = endOfLine + 1;
        std::string_view words[channelCount];
        int32_t count = 0;
        for (size_t space = 0; space != std::string_view::npos; ++count) {
            space = line.find(' ');
            if (count < channelCount) {
                words[count] = line.substr(0, space);
            }
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
        if (count != channelCount) {
            return format("listing line %d: expected three values separated by single spaces",
                          i + 1);
        }
        int32_t channels[channelCount];
        for (int32_t c = 0; c < channelCount; ++c) {
            std::string fault = listingValue(words[c], i + 1, channels[c]);
            if (!fault.empty()) {
                return fault;
            }
        }
        picture[i] = colourOf(channels[0], channels[1], channels[2]);
    }
    return {};
}

std::string readPicture(std::string_view bytes, Picture& picture)
{
    if (bytes.empty()) {
        return "input is empty";
    }
    if (bytes.substr(0, sizeof pngSignature - 1) == pngSignature) {
        return readPng(bytes, picture);
    }
    if (bytes[0] == 'P') {
        return readPpm(bytes, picture);
    }
    if (!isDigit(bytes[0]) && bytes[0] != '-') {
        return "input is not a PNG, a PPM (P3 or P6) or a listing";
    }
    return readListing(bytes, picture);
}

std::string decodeText(std::string_view text, Picture& picture)
{
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return "text is empty";
    }
    std::string fault =
        textFault(PictureModel::decodeText(text.data(), int32_t(text.size())), text);
    if (fault.empty()) {
        std::copy(std::begin(PictureStore::pixels), std::end(PictureStore::pixels),
                  picture.begin());
    }
    return fault;
}

std::string encodeText(const Picture& picture, std::string& text)
{
    std::copy(picture.begin(), picture.end(), PictureStore::pixels);
    text.assign(PictureModel::maxTextLength, '\0');
    RangeEncoder::start(text.data());
    const int32_t encoded = PictureModel::encodePicture();
    if (encoded < pixelCount) {
        text.clear();
        return format("too many colours: pixel %d brings a colour beyond the %d that fit "
                      "besides 0 0 0",
                      encoded, PictureModel::maxSlots - PictureModel::fixedSlots);
    }
    text.resize(size_t(RangeEncoder::length));
    return {};
}

std::string listing(const Picture& picture)
{
    using PictureModel::channel;
    std::string out;
    char line[16];
    for (const Colour colour : picture) {
        const int length =
            std::snprintf(line, sizeof line, PictureModel::listingFormat, channel(colour, 0),
                          channel(colour, 1), channel(colour, 2));
        out.append(line, size_t(length));
    }
    return out;
}

std::string cxxLiteral(std::string_view text)
{
    constexpr size_t charactersPerLine = 62;
    std::string out;
    for (size_t start = 0; start < text.size(); start += charactersPerLine) {
        out += '"';
        for (const char c : text.substr(start, charactersPerLine)) {
            if (c == RangeCoder::lastDigit) {
                // Octal, not hex: a hex escape would swallow a following digit.
                out += "\\177";
            } else {
                if (c == '"' || c == '\\') {
                    out += '\\';
                }
                out += c;
            }
        }
        out += "\"\n";
    }
    return out;
}

namespace {

void appendToString(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void flushNothing(png_structp) {}

bool writePngRows(png_structp png, png_infop info, const png_bytep* rows, png_uint_32 side)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::string writePng(const Picture& picture, int scale, std::string& png)
{
    const size_t side = size_t(pictureWidth) * size_t(scale);
    std::string pixels(side * side * channelCount, '\0');
    std::vector<png_bytep> rows(side);
    for (size_t y = 0; y < side; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(&pixels[y * side * channelCount]);
        for (size_t x = 0; x < side; ++x) {
            const Colour colour = picture[y / scale * pictureWidth + x / scale];
            for (int32_t c = 0; c < channelCount; ++c) {
                rows[y][x * channelCount + c] = png_byte(PictureModel::channel(colour, c));
            }
        }
    }
    char message[sizeof PngInput::message] = "";
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, message, onPngError, onPngWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        return "PNG: out of memory";
    }
    png.clear();
    png_set_write_fn(writer, &png, appendToString, flushNothing);
    const bool written = writePngRows(writer, info, rows.data(), png_uint_32(side));
    png_destroy_write_struct(&writer, &info);
    return written ? std::string() : std::string("PNG: ") + message;
}
