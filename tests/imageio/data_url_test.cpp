// The data URL read back by libvips: the picture's own pixels, its black
// clear when asked for and nothing else clear.
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <memory>
#include <string>

using namespace picturetext;

namespace {

using PictureModel::channelCount;
using PictureModel::pixelCount;

// Kept as an array rather than a pointer, so that sizeof gives its length when the base64 part is
// cut out below.
constexpr char prefix[] = "data:image/webp;base64,";

TEST(DataUrl, ReadsBackAsThePictureWithBlackClearWhenAsked)
{
    ASSERT_EQ(startImages("data_url_test"), "");
    std::vector<NamedPicture> pictures = edgePictures();
    // Black runs diagonally among the colours: row 0 is black at x = 0, 3, 6 and row 1 at x = 2,
    // 5, 8.
    pictures.push_back({"black among colours", pictureOf([](int32_t x, int32_t y) {
                            return (x + y) % 3 == 0 ? Colour{0} : distinctColour(x);
                        })});
    for (const NamedPicture& named : pictures) {
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(named.name + (transparent ? ", transparent" : ""));
            std::string url;
            ASSERT_EQ(writeDataUrl(named.picture, transparent, url), "");
            ASSERT_TRUE(url.starts_with(prefix));
            gsize length = 0;
            // sizeof counts the closing null, so the base64 starts at 24 - 1 = 23 characters in.
            // The decoded bytes must outlive the image, which reads from them without a copy;
            // declared first, they are freed last.
            std::unique_ptr<guchar, decltype(&g_free)> webp(
                g_base64_decode(url.c_str() + sizeof prefix - 1, &length), g_free);
            std::unique_ptr<VipsImage, decltype(&g_object_unref)> image(
                vips_image_new_from_buffer(webp.get(), length, "", nullptr), g_object_unref);
            ASSERT_NE(image, nullptr) << vips_error_buffer();
            ASSERT_EQ(vips_image_get_width(image.get()), PictureModel::pictureWidth);
            ASSERT_EQ(vips_image_get_height(image.get()), PictureModel::pictureHeight);
            // The file, not `transparent`, says how many samples a pixel has, and both the stride
            // and the alpha lookup follow it.
            const int bands = vips_image_get_bands(image.get());
            size_t size = 0;
            std::unique_ptr<void, decltype(&g_free)> memory(
                vips_image_write_to_memory(image.get(), &size), g_free);
            // Also shows one byte per sample, as the indexing below needs: 3 bands give 3072
            // bytes, 4 give 4096.
            ASSERT_EQ(size, size_t(pixelCount * bands));
            const auto* pixels = static_cast<const unsigned char*>(memory.get());
            for (int32_t i = 0; i < pixelCount; ++i) {
                const unsigned char* pixel = pixels + ptrdiff_t(i) * bands;
                const Colour colour = named.picture.pixels[size_t(i)];
                // A clear pixel is checked by its alpha alone; the colour stored beneath it is
                // left open.
                const bool clear = transparent && colour == 0;
                // Alpha is written only where a pixel is clear.
                const int alpha = bands == channelCount + 1 ? pixel[channelCount] : 255;
                ASSERT_EQ(alpha, clear ? 0 : 255) << "pixel " << i;
                if (!clear) {
                    ASSERT_EQ(colourOf(pixel[0], pixel[1], pixel[2]), colour) << "pixel " << i;
                }
            }
        }
    }
}

} // namespace
