// PNGs of pictures, and previews of them side by side, written through
// libvips.
#include "vips_image.h"

#include <algorithm>
#include <string>
#include <vector>

namespace picturetext {

using namespace vips;

using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// Enlarges by sampling: each output pixel divides its coordinates by the scale to find its source,
// so no colours are blended. `png` is assigned only once encoding has succeeded, so a fault leaves
// it as it was.
std::string writePng(std::span<const PictureStore> pictures, int scale, std::string& png,
                     bool clearBlack)
{
    // Black is clear where the text says so: an alpha channel, 0 there.
    const int32_t bands = clearBlack ? channelCount + 1 : channelCount;
    // Checked before the scale is used as a divisor and before the buffer is sized from it.
    if (pictures.empty() || scale < 1 || scale > maxScale) {
        return "cannot write PNG: nothing to draw, or a scale outside 1 to " +
               std::to_string(maxScale);
    }
    const size_t width = pictures.size() * pictureWidth * size_t(scale);
    const size_t height = size_t(pictureHeight) * size_t(scale);
    std::vector<unsigned char> rgb(width * height * size_t(bands));
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // Column in the unscaled strip of pictures; the quotient by pictureWidth picks the
            // picture, the remainder its column. At scale 2, x = 70 gives column 35, which is
            // column 3 of the second picture.
            const size_t column = x / size_t(scale);
            const PictureStore& picture = pictures[column / pictureWidth];
            const Colour colour =
                picture.pixels[y / size_t(scale) * pictureWidth + column % pictureWidth];
            for (int32_t c = 0; c < channelCount; ++c) {
                rgb[(y * width + x) * size_t(bands) + size_t(c)] =
                    static_cast<unsigned char>(PictureModel::channel(colour, c));
            }
            if (clearBlack) {
                // Only an exact 0 is clear; a near-black colour stays opaque.
                rgb[(y * width + x) * size_t(bands) + channelCount] = colour == 0 ? 0 : 255;
            }
        }
    }
    // libvips does not copy these pixels, so `rgb` must outlive `image`; declared earlier, it is
    // destroyed later.
    Image image(vips_image_new_from_memory(rgb.data(), rgb.size(), int(width), int(height), bands,
                                           VIPS_FORMAT_UCHAR));
    void* buffer = nullptr;
    size_t length = 0;
    if (image == nullptr || vips_pngsave_buffer(image.get(), &buffer, &length, nullptr) != 0) {
        return vipsFault("cannot write PNG: ");
    }
    png.assign(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return {};
}

namespace {

// Captions at a size that reads beside a picture 256 pixels wide.
constexpr int previewCaptionDpi = 96;

// A picture as an RGB image of its pixels, each a scale x scale block.
Image enlarged(const PictureStore& picture, int scale)
{
    unsigned char rgb[pixelCount * channelCount];
    PictureModel::rgbOf(picture, rgb);
    // The copying call is needed here: the zoom is computed only when its pixels are asked for,
    // long after `rgb` has left the stack.
    Image image(vips_image_new_from_memory_copy(rgb, sizeof rgb, pictureWidth, pictureHeight,
                                                channelCount, VIPS_FORMAT_UCHAR));
    if (image == nullptr || !apply(image, [scale](VipsImage* in, VipsImage** out) {
            return vips_zoom(in, out, scale, scale, nullptr);
        })) {
        return nullptr;
    }
    return image;
}

// `caption` in white on the preview's grey, at most `width` wide.
Image captionImage(const std::string& caption, int width, double grey)
{
    VipsImage* mask = nullptr;
    // The mask has one band of coverage, 0 outside the letters, and lines wrap at `width`.
    if (vips_text(&mask, caption.c_str(), "width", width, "dpi", previewCaptionDpi, nullptr) != 0) {
        return nullptr;
    }
    Image image(mask);
    const double white = maxChannel;
    // Maps coverage 0 to `grey` and full coverage to white, so the caption's box merges into the
    // canvas and letter edges blend between the two.
    if (!apply(image,
               [&](VipsImage* in, VipsImage** out) {
                   return vips_linear1(in, out, (white - grey) / white, grey, nullptr);
               }) ||
        !apply(image, [](VipsImage* in, VipsImage** out) {
            // The single band is repeated to give the caption as many bands as the canvas.
            VipsImage* bands[channelCount] = {in, in, in};
            return vips_bandjoin(bands, out, channelCount, nullptr);
        })) {
        return nullptr;
    }
    return image;
}

} // namespace

std::string writePreview(std::span<const PictureStore> pictures,
                         std::span<const std::string> captions, int scale, std::string& png)
{
    constexpr int gap = 16;
    constexpr double grey = 128;
    const int side = pictureWidth * scale;
    const int count = int(pictures.size());
    std::vector<Image> texts;
    int textHeight = 0;
    // Captions are rendered before the canvas exists because the tallest one sets its height.
    // Those beyond the number of pictures still count towards that height but are not drawn.
    for (const std::string& caption : captions) {
        texts.push_back(captionImage(caption, side, grey));
        if (texts.back() == nullptr) {
            return vipsFault("cannot write preview: ");
        }
        textHeight = std::max(textHeight, texts.back()->Ysize);
    }
    // Two pictures at scale 8 have sides of 256, so the width is 2 * 256 + 3 * 16 = 560. The
    // height adds 40 to side and text: 16 above the picture, 8 between it and its caption, 16
    // below.
    const int width = count * side + (count + 1) * gap;
    const int height = side + textHeight + gap * 5 / 2;
    VipsImage* black = nullptr;
    if (vips_black(&black, width, height, "bands", channelCount, nullptr) != 0) {
        return vipsFault("cannot write preview: ");
    }
    Image canvas(black);
    bool drawn = apply(canvas, [](VipsImage* in, VipsImage** out) {
        return vips_linear1(in, out, 1, grey, nullptr);
    });
    // The first failure ends the loop and is reported after it, where the save is skipped too.
    for (int i = 0; drawn && i < count; ++i) {
        const int x = gap + i * (side + gap);
        Image picture = enlarged(pictures[size_t(i)], scale);
        // The canvas keeps its own reference to what is inserted, so `picture` may go at the end
        // of each pass although nothing has been computed yet.
        drawn = picture != nullptr && apply(canvas, [&](VipsImage* in, VipsImage** out) {
                    return vips_insert(in, picture.get(), out, x, gap, nullptr);
                });
        if (drawn && size_t(i) < texts.size()) {
            drawn = apply(canvas, [&](VipsImage* in, VipsImage** out) {
                return vips_insert(in, texts[size_t(i)].get(), out, x, gap * 3 / 2 + side, nullptr);
            });
        }
    }
    void* buffer = nullptr;
    size_t length = 0;
    // vips_linear1 made the canvas floating point, so it is cast back to 8 bits before saving. The
    // save is what computes the pixels, so a fault in drawing may first show here.
    if (!drawn ||
        !apply(canvas,
               [](VipsImage* in, VipsImage** out) {
                   return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr);
               }) ||
        vips_pngsave_buffer(canvas.get(), &buffer, &length, nullptr) != 0) {
        return vipsFault("cannot write preview: ");
    }
    png.assign(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return {};
}

} // namespace picturetext
