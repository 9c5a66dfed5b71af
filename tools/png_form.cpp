// PNG, read and written through libpng.
#include "forms.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PictureModel::colourOf;
using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
// Red, green, blue and alpha at one byte each: a 32 x 32 picture takes 4096 bytes.
constexpr int32_t rgbaBytes = 4;
using RgbaPixels = png_byte[size_t(pixelCount) * rgbaBytes];

// The bytes are borrowed and must outlive the read; `offset` never passes `size`. libpng gets the
// struct as its io pointer and `message` alone as its error pointer.
struct PngInput {
    const png_byte* data;
    size_t size;
    size_t offset;
    char message[200];
};

// Comparing with what is left keeps the subtraction from wrapping: at offset 90 of 100, a request
// for 20 exceeds 10 and fails. png_error does not return, so the copy is never reached then.
void readFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->offset) {
        png_error(png, "file is truncated");
    }
    std::memcpy(out, input->data + input->offset, count);
    input->offset += count;
}

// Shared by reading and writing, so both must pass a buffer of this size as the error pointer.
// libpng forbids returning from here, hence the jump; a longer message is cut.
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
    // Set before the first libpng call below, as an error without it would have nowhere to jump
    // to.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The row pointers and `rgba` have a fixed size, so any other dimensions must be refused
    // before pixels are read.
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
    // Adds an opaque alpha only where the image has none, so rows are always four bytes a pixel.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Makes the conversions above count in the row layout; it must come after them and before the
    // rows are read.
    png_read_update_info(png, info);
    png_bytep rowPointers[pictureHeight];
    for (int32_t y = 0; y < pictureHeight; ++y) {
        rowPointers[y] = &rgba[size_t(y) * pictureWidth * rgbaBytes];
    }
    png_read_image(png, rowPointers);
    // Reads on to the end chunk, so a file cut off after its pixels is still a fault.
    png_read_end(png, nullptr);
    return true;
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
        // A fault here leaves the earlier pixels already stored, so the picture is usable only on
        // success. Pixel 70, for example, is reported as row 2, column 6.
        if (pixel[3] != 0xFF) {
            return format("PNG: pixel %d (row %d, column %d) is not fully opaque (alpha %d)", i,
                          i / pictureWidth, i % pictureWidth, pixel[3]);
        }
        picture.pixels[i] = colourOf(pixel[0], pixel[1], pixel[2]);
    }
    return {};
}

namespace {

void appendToString(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// With a null flush function libpng may use its own, which would take the string for a FILE.
void flushNothing(png_structp) {}

// Holds nothing with a destructor, as an error jumps back here; the caller's string and vector lie
// outside the jump.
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
            // Integer division repeats each pixel over a block: at scale 8, x 19 and y 9 give
            // column 2 of row 1, pixel 34.
            const Colour colour = picture.pixels[y / scale * pictureWidth + x / scale];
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
    // The write callback only appends, so old contents must go first. After a failure the string
    // may hold part of a PNG.
    png.clear();
    png_set_write_fn(writer, &png, appendToString, flushNothing);
    const bool written = writePngRows(writer, info, rows.data(), png_uint_32(side));
    png_destroy_write_struct(&writer, &info);
    return written ? std::string() : std::string("PNG: ") + message;
}
