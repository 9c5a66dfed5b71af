// A picture as the smallest data URL at hand that keeps it exactly: WebP
// lossless at libwebp's greatest effort, which for a 32 x 32 picture of few
// colours comes to about a hundred bytes. libwebp directly, as libvips'
// WebP writer adds metadata (an EXIF block) that would double the size.
#include "forms.h"

#include <glib.h>
#include <webp/encode.h>

#include <memory>
#include <string>
#include <vector>

namespace picturetext {

std::string writeDataUrl(const PictureStore& picture, bool transparent, std::string& url)
{
    WebPConfig config;
    WebPPicture image;
    constexpr int greatestEffort = 9;
    if (WebPConfigInit(&config) == 0 || WebPConfigLosslessPreset(&config, greatestEffort) == 0 ||
        WebPPictureInit(&image) == 0) {
        return "cannot write WebP: libwebp is not the version it was built against";
    }
    std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> owned(&image, WebPPictureFree);
    image.use_argb = 1;
    image.width = PictureModel::pictureWidth;
    image.height = PictureModel::pictureHeight;
    // Clear pixels are written only for a transparent picture: an opaque
    // one without alpha costs nothing to say.
    constexpr int bands = channelCount + 1;
    std::vector<uint8_t> rgba(picture.pixels.size() * bands);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const Colour colour = picture.pixels[i];
        for (int32_t c = 0; c < channelCount; ++c) {
            rgba[i * bands + size_t(c)] = static_cast<uint8_t>(PictureModel::channel(colour, c));
        }
        rgba[i * bands + channelCount] = transparent && colour == 0 ? 0 : maxChannel;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> written(&writer,
                                                                           WebPMemoryWriterClear);
    image.writer = WebPMemoryWrite;
    image.custom_ptr = &writer;
    if (WebPPictureImportRGBA(&image, rgba.data(), PictureModel::pictureWidth * bands) == 0 ||
        WebPEncode(&config, &image) == 0) {
        return "cannot write WebP: libwebp fault " + std::to_string(int(image.error_code));
    }
    gchar* base64 = g_base64_encode(writer.mem, writer.size);
    url = std::string("data:image/webp;base64,") + base64;
    g_free(base64);
    return {};
}

} // namespace picturetext
