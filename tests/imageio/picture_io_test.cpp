/*
 * Takes the edge pictures through each readable form and through text, comparing pixels exactly,
 * then pins down the listing's layout and feeds random bytes to the text decoder. In the round
 * trip, readPicture gets a listing or a PNG without being told which, and its result goes through
 * exactText and readText, so each step works on what the one before it gave. Only that test starts
 * libvips, which it does before writing its first PNG.
 */
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace picturetext;

namespace {

using PictureModel::channel;
using PictureModel::pixelCount;

TEST(Readers, EveryFormRoundTripsThroughText)
{
    ASSERT_EQ(startImages("picture_io_test"), "");
    for (const NamedPicture& edge : edgePictures()) {
        std::string png;
        ASSERT_EQ(writePng(std::span(&edge.picture, 1), 1, png), "");
        const std::pair<const char*, std::string> forms[] = {
            {"listing", listing(edge.picture)},
            {"PNG", png},
        };
        for (const auto& [form, bytes] : forms) {
            SCOPED_TRACE(edge.name + " as " + form);
            PictureStore read{};
            ASSERT_EQ(readPicture(bytes, read), "");
            EXPECT_EQ(read, edge.picture);
            const std::string text = exactText(read);
            ASSERT_FALSE(text.empty());
            PictureStore decoded{};
            // The added newline shows that a text may end with a line break.
            ASSERT_EQ(readText(text + "\n", decoded), "");
            EXPECT_EQ(decoded, edge.picture);
        }
    }
}

TEST(Writers, ListingIsTheProgramsFormat)
{
    PictureStore picture{};
    // The first channel is the low byte: 0x6A, 0xF9, 0x8C print as 106 249 140.
    picture.pixels[0] = 0x8CF96A;
    picture.pixels[1] = 0xFFFFFF;
    const std::string text = listing(picture);
    EXPECT_EQ(text.substr(0, 30), "106 249 140\n255 255 255\n0 0 0\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), pixelCount);
}

// Whatever a text holds, decoding ends in a picture or a fault, and a
// fault's position lies inside the text.
TEST(DecodeText, RandomTextsEndInAPictureOrAFault)
{
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int32_t n = 0; n < 2000; ++n) {
        // Lengths run from 0 to 599, so empty texts come up too.
        std::string text(random() % 600, ' ');
        for (char& c : text) {
            // Mostly digits, so that decoding gets going.
            c = random() % 50 == 0 ? char(random() % 256) : char(0x20 + random() % 96);
        }
        PictureStore picture;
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
            // Running out of text is reported just past its last character.
            EXPECT_EQ(check.where, text.size());
            break;
        case PictureModel::TextFault::tooManySlots:
            // This position is held to the pixel count, not to the text's length.
            EXPECT_LT(check.where, size_t(pixelCount));
            break;
        }
    }
}

} // namespace
