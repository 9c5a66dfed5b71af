/*
 * Checks that the picture readers, the writers and the text codec agree with one another and with
 * libpng on 32 by 32 pictures. The same picture goes through several file forms and must come back
 * pixel for pixel, and what the writers make is read by libpng or compared with literal strings.
 * Readers and writers report success as an empty message, so the tests assert equality with ""
 * before they look at a result. The last test feeds seeded random text to the decoder and checks
 * only how it ends.
 */
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>

namespace {

using PictureModel::channel;
using PictureModel::pixelCount;

// The two headers split their fields at different places and the plain one carries a comment line,
// so the reader meets more than one legal layout.
std::string ppm(const Picture& picture, bool plain)
{
    std::string out = plain ? "P3\n# a comment\n32 32\n255\n" : "P6 32\n32 255\n";
    for (const Colour colour : picture.pixels) {
        for (int32_t c = 0; c < 3; ++c) {
            if (plain) {
                out += std::to_string(channel(colour, c)) + (c == 2 ? "\n" : " ");
            } else {
                // The binary form takes each channel as one raw byte. A value above 127 may turn
                // negative as a char, but its bits stay the same.
                out += char(channel(colour, c));
            }
        }
    }
    return out;
}

TEST(Readers, EveryFormRoundTripsThroughText)
{
    // Each form must first read back equal, and then the picture read must survive encoding and
    // decoding, so a failure shows which half broke.
    for (const NamedPicture& edge : edgePictures()) {
        std::string png;
        ASSERT_EQ(writePng(edge.picture, 1, png), "");
        const std::pair<const char*, std::string> forms[] = {
            {"listing", listing(edge.picture)},
            {"P6", ppm(edge.picture, false)},
            {"P3", ppm(edge.picture, true)},
            {"PNG RGB", png},
            {"PNG RGBA", pngByLibpng(edge.picture, PNG_FORMAT_RGBA)},
            {"PNG palette", pngByLibpng(edge.picture, PNG_FORMAT_RGB_COLORMAP)},
        };
        for (const auto& [form, bytes] : forms) {
            SCOPED_TRACE(edge.name + " as " + form);
            Picture read{};
            ASSERT_EQ(readPicture(bytes, read), "");
            EXPECT_EQ(read, edge.picture);
            std::string text;
            ASSERT_EQ(encodeText(read, text), "");
            Picture decoded{};
            // The appended newline is what a text file ends with; readText has to accept one.
            ASSERT_EQ(readText(text + "\n", decoded), "");
            EXPECT_EQ(decoded, edge.picture);
        }
    }
}

TEST(Readers, GreyPngBecomesEqualChannels)
{
    Picture grey{};
    std::vector<png_byte> levels(pixelCount);
    for (int32_t i = 0; i < pixelCount; ++i) {
        // The cast wraps at 256: pixel 37 gives 259, stored as 3. As 7 is odd, every 256 pixels in
        // a row hold each grey level once.
        levels[i] = png_byte(i * 7);
        // Copies the level into all three bytes, so 3 becomes 0x030303.
        grey.pixels[i] = levels[i] * 0x010101;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 32;
    image.format = PNG_FORMAT_GRAY;
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which is why
    // the string is cut to it afterwards.
    png_alloc_size_t size = 65536;
    std::string png(size, '\0');
    ASSERT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, levels.data(), 0, nullptr),
              0);
    png.resize(size);
    Picture read{};
    ASSERT_EQ(readPicture(png, read), "");
    EXPECT_EQ(read, grey);
}

// An Adam7-interlaced RGB PNG, which libpng's simplified writer cannot make.
bool writeInterlacedPng(const Picture& picture, std::string& png)
{
    std::vector<png_byte> rgb;
    for (const Colour colour : picture.pixels) {
        for (int32_t c = 0; c < 3; ++c) {
            rgb.push_back(png_byte(channel(colour, c)));
        }
    }
    std::vector<png_bytep> rows(32);
    for (size_t y = 0; y < rows.size(); ++y) {
        // Points into rgb, so it has to wait until rgb is filled: a push_back could move the
        // bytes. A row is 96 bytes.
        rows[y] = &rgb[y * 32 * 3];
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // libpng reports an error by jumping back here instead of returning, so this must be set
    // before the calls below that can fail.
    if (setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    // libpng hands each chunk of output to the lambda, which finds the string again through the io
    // pointer registered here.
    png_set_write_fn(
        writer, &png,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<char*>(data), length);
        },
        nullptr);
    png_set_IHDR(writer, info, 32, 32, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    // Lets libpng pick the pixels of each of the seven passes itself, so the rows can be handed
    // over whole.
    png_set_interlace_handling(writer);
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

TEST(Readers, InterlacedPngIsDeinterlaced)
{
    const Picture picture = noise(4, 30);
    std::string png;
    ASSERT_TRUE(writeInterlacedPng(picture, png));
    // Keeps the test from passing on a plain PNG. Offset 28 is 8 signature bytes, 8 of chunk
    // length and type, then 12 of IHDR fields before this one.
    ASSERT_EQ(png[28], 1); // IHDR's interlace method: Adam7
    Picture read{};
    ASSERT_EQ(readPicture(png, read), "");
    EXPECT_EQ(read, picture);
}

TEST(Writers, PngReadsBackWithLibpng)
{
    const Picture picture = noise(3, 50);
    const int scale = 8;
    std::string png;
    ASSERT_EQ(writePng(picture, scale, png), "");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0);
    EXPECT_EQ(image.width, 32u * scale);
    EXPECT_EQ(image.height, 32u * scale);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    for (png_uint_32 y = 0; y < image.height; ++y) {
        for (png_uint_32 x = 0; x < image.width; ++x) {
            // Each picture pixel covers a block of 8 by 8. For x = 9, y = 17 the index is 17 / 8 *
            // 32 + 9 / 8 = 65; dividing y before multiplying matters.
            const Colour expected = picture.pixels[y / scale * 32 + x / scale];
            const png_byte* pixel = &rgb[size_t(y * image.width + x) * 3];
            // Red sits in the lowest byte of a Colour, blue in the highest.
            ASSERT_EQ(pixel[0] | pixel[1] << 8 | pixel[2] << 16, expected)
                << "at " << x << ", " << y;
        }
    }
}

TEST(Writers, ListingIsTheProgramsFormat)
{
    Picture picture{};
    // The low byte comes first in the listing: 0x6A is 106, 0xF9 is 249, 0x8C is 140.
    picture.pixels[0] = 0x8CF96A;
    picture.pixels[1] = 0xFFFFFF;
    const std::string text = listing(picture);
    EXPECT_EQ(text.substr(0, 30), "106 249 140\n255 255 255\n0 0 0\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), pixelCount);
}

TEST(Writers, CxxLiteralEscapesQuoteBackslashAndDel)
{
    // The input is split after \x7f because a hex escape would swallow the 1. The output uses
    // octal, which ends after three digits, so \177 can be followed by a 1.
    EXPECT_EQ(cxxLiteral("a\"b\\c\x7f"
                         "1"),
              "\"a\\\"b\\\\c\\1771\"\n");
    // A line of the literal holds 62 of these characters; the 63rd opens a new one.
    EXPECT_EQ(cxxLiteral(std::string(62, 'x') + "y"), "\"" + std::string(62, 'x') + "\"\n\"y\"\n");
}

// Whatever a text holds, decoding ends in a picture or a fault, and a
// fault's position lies inside the text.
TEST(DecodeText, RandomTextsEndInAPictureOrAFault)
{
    // The fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int32_t n = 0; n < 2000; ++n) {
        std::string text(random() % 600, ' ');
        for (char& c : text) {
            // Mostly digits, so that decoding gets going.
            c = random() % 50 == 0 ? char(random() % 256) : char(0x20 + random() % 96);
        }
        Picture picture;
        const PictureModel::TextCheck check =
            PictureModel::decodeCheckedText(text.data(), text.size(), picture);
        switch (check.fault) {
        case PictureModel::TextFault::none:
            break;
        case PictureModel::TextFault::badCharacter:
            ASSERT_LT(check.where, text.size());
            EXPECT_TRUE(static_cast<unsigned char>(text[check.where]) < 0x20 ||
                        static_cast<unsigned char>(text[check.where]) > 0x7F);
            break;
        case PictureModel::TextFault::leftOver:
            ASSERT_LT(check.where, text.size());
            break;
        case PictureModel::TextFault::tooShort:
            EXPECT_EQ(check.where, text.size());
            break;
        // Here the position is a pixel's index, not an offset into the text, so it is bounded by
        // the pixel count.
        case PictureModel::TextFault::tooManySlots:
            EXPECT_LT(check.where, size_t(pixelCount));
            break;
        }
    }
}

} // namespace
