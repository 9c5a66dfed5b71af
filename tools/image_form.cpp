// Pictures in the formats libvips reads, fitted to 32 x 32, and PNGs of
// pictures written through libvips.
#include "forms.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace picturetext {

namespace {

using PictureModel::colourOf;
using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// A picture's header may claim any size, and PNG, GIF and PPM have no
// shrink-on-load: refuse before decoding anything bigger than 16384 x 16384.
constexpr int64_t maxInputPixels = int64_t(1) << 28;

// Only these loaders are let near untrusted bytes; the rest (ImageMagick,
// PDF, FITS, CSV, matrix, vips' own format...) read far more than pictures.
constexpr std::string_view allowedLoaders[] = {
    "VipsForeignLoadPngSource",   "VipsForeignLoadJpegSource", "VipsForeignLoadWebpSource",
    "VipsForeignLoadNsgifSource", "VipsForeignLoadTiffSource", "VipsForeignLoadSvgSource",
    "VipsForeignLoadPpmSource",
};

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;
using Source = std::unique_ptr<VipsSource, Unref>;

// libvips' error buffer as one line: its first non-empty line, without
// the newline; the buffer is cleared for the next call.
std::string vipsFault(const char* prefix)
{
    const std::string buffer = vips_error_buffer();
    vips_error_clear();
    std::string line;
    for (size_t start = 0; start < buffer.size() && line.empty();) {
        const size_t end = std::min(buffer.find('\n', start), buffer.size());
        line = buffer.substr(start, end - start);
        start = end + 1;
    }
    return std::string(prefix) + (line.empty() ? "libvips gave no reason" : line);
}

constexpr char readFault[] = "cannot read picture: ";

Source sourceOf(std::string_view bytes)
{
    return Source(vips_source_new_from_memory(bytes.data(), bytes.size()));
}

// Replaces `image` by what `operation` made of it, or leaves it and
// returns false.
template <typename Operation> bool apply(Image& image, Operation operation)
{
    VipsImage* out = nullptr;
    if (operation(image.get(), &out) != 0) {
        return false;
    }
    image.reset(out);
    return true;
}

VipsArrayDouble* backgroundOf(Colour colour)
{
    const double channels[channelCount] = {double(PictureModel::channel(colour, 0)),
                                           double(PictureModel::channel(colour, 1)),
                                           double(PictureModel::channel(colour, 2))};
    return vips_array_double_new(channels, channelCount);
}

// Decides an automatic background from the pixels before flattening, and
// whether they hold more than one colour (all clear pixels counting as one);
// kept in memory, the picture is decoded once for this and what follows.
bool look(Image& image, ImageFacts& facts)
{
    if (!apply(image, [](VipsImage* in, VipsImage** out) {
            *out = vips_image_copy_memory(in);
            return *out == nullptr ? -1 : 0;
        })) {
        return false;
    }
    const int32_t bands = image->Bands;
    if (bands != channelCount && bands != channelCount + 1) {
        return true;
    }
    const auto* pixels = static_cast<const uint8_t*>(VIPS_IMAGE_ADDR(image.get(), 0, 0));
    PictureStore scratch;
    facts.background = fitPicture(pixels, image->Xsize, image->Ysize, bands,
                                  {Fit::stretch, facts.background}, scratch);
    const auto clear = [bands](const uint8_t* pixel) {
        return bands == channelCount + 1 && pixel[channelCount] == 0;
    };
    const int64_t count = int64_t(image->Xsize) * image->Ysize;
    for (int64_t i = 1; i < count && !facts.severalColours; ++i) {
        const uint8_t* pixel = pixels + i * bands;
        facts.severalColours = clear(pixel) != clear(pixels) ||
                               (!clear(pixel) && !std::equal(pixel, pixel + bands, pixels));
    }
    return true;
}

// Any colour space, depth and alpha to 8-bit sRGB, flattened over the
// background.
bool toOpaqueRgb(Image& image, ImageFacts& facts)
{
    if (!apply(image,
               [](VipsImage* in, VipsImage** out) {
                   return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
               }) ||
        !apply(image, [](VipsImage* in, VipsImage** out) {
            return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr);
        })) {
        return false;
    }
    if (image->Bands > channelCount + 1 && !apply(image, [](VipsImage* in, VipsImage** out) {
            return vips_extract_band(in, out, 0, "n", channelCount + 1, nullptr);
        })) {
        return false;
    }
    if (!look(image, facts)) {
        return false;
    }
    if (image->Bands == channelCount + 1) {
        VipsArrayDouble* colour = backgroundOf(facts.background);
        const bool flattened = apply(image, [colour](VipsImage* in, VipsImage** out) {
            return vips_flatten(in, out, "background", colour, nullptr);
        });
        vips_area_unref(VIPS_AREA(colour));
        return flattened;
    }
    return true;
}

// The picture at 32 x 32 or, for contain, within it; "" or a fault.
std::string fitted(std::string_view bytes, const FitOptions& options, Image& image)
{
    const char* loader = vips_foreign_find_load_source(sourceOf(bytes).get());
    if (loader == nullptr) {
        return vipsFault(readFault);
    }
    if (std::find(std::begin(allowedLoaders), std::end(allowedLoaders), loader) ==
        std::end(allowedLoaders)) {
        return format("%s%s is not among the forms read", readFault, loader);
    }
    Image header(vips_image_new_from_source(sourceOf(bytes).get(), "", "access",
                                            VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                            nullptr));
    if (header == nullptr) {
        return vipsFault(readFault);
    }
    if (int64_t(header->Xsize) * header->Ysize > maxInputPixels) {
        return format("%s%d x %d pixels is more than the %lld allowed", readFault, header->Xsize,
                      header->Ysize, static_cast<long long>(maxInputPixels));
    }
    const bool tagged = vips_image_get_typeof(header.get(), VIPS_META_ICC_NAME) != 0;
    if (header->Xsize == pictureWidth && header->Ysize == pictureHeight) {
        // Already the right size: no resampling, so the pixels pass
        // through exactly.
        image = std::move(header);
        const bool converted = !tagged || apply(image, [](VipsImage* in, VipsImage** out) {
            return vips_icc_transform(in, out, "srgb", "embedded", TRUE, nullptr);
        });
        return converted ? std::string() : vipsFault(readFault);
    }
    // Untagged pictures are taken as sRGB already: an sRGB to sRGB
    // transform would still move their colours.
    const char* profile = tagged ? "srgb" : nullptr;
    const VipsSize size = options.fit == Fit::stretch ? VIPS_SIZE_FORCE : VIPS_SIZE_BOTH;
    // The loader's options go as a string: this libvips does not hand the
    // thumbnail's own fail_on to the loader, so damage would be padded out.
    const VipsInteresting crop =
        options.fit == Fit::cover ? VIPS_INTERESTING_CENTRE : VIPS_INTERESTING_NONE;
    VipsImage* out = nullptr;
    const int status = vips_thumbnail_source(
        sourceOf(bytes).get(), &out, pictureWidth, "height", pictureHeight, "size", size, "crop",
        crop, "option_string", "fail_on=error", "export_profile", profile, nullptr);
    image.reset(out);
    return status == 0 ? std::string() : vipsFault(readFault);
}

} // namespace

std::string startImages(const char* argv0)
{
    if (VIPS_INIT(argv0) != 0) {
        return vipsFault("cannot start libvips: ");
    }
    // Warnings about damaged input would go to standard error; the faults
    // that matter come back through the error buffer.
    g_log_set_handler(
        "VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    // Nothing is reused from one picture to the next (cached operations
    // are keyed on buffer addresses), and one thread keeps results and
    // memory the same from run to run.
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    return {};
}

std::string readImage(std::string_view bytes, const FitOptions& options, Picture& picture,
                      ImageFacts* facts)
{
    Image image;
    if (std::string fault = fitted(bytes, options, image); !fault.empty()) {
        return fault;
    }
    ImageFacts found{options.background, false};
    if (!toOpaqueRgb(image, found)) {
        return vipsFault(readFault);
    }
    if (facts != nullptr) {
        *facts = found;
    }
    if (options.fit == Fit::contain &&
        (image->Xsize != pictureWidth || image->Ysize != pictureHeight)) {
        VipsArrayDouble* colour = backgroundOf(found.background);
        const bool padded = apply(image, [colour](VipsImage* in, VipsImage** out) {
            return vips_gravity(in, out, VIPS_COMPASS_DIRECTION_CENTRE, pictureWidth, pictureHeight,
                                "extend", VIPS_EXTEND_BACKGROUND, "background", colour, nullptr);
        });
        vips_area_unref(VIPS_AREA(colour));
        if (!padded) {
            return vipsFault(readFault);
        }
    }
    // Some loaders note damage (a JPEG ending early) in the error buffer
    // and still hand back pixels: a picture read with faults is a fault.
    vips_error_clear();
    size_t size = 0;
    void* memory = vips_image_write_to_memory(image.get(), &size);
    if (memory == nullptr || vips_error_buffer()[0] != '\0') {
        g_free(memory);
        return vipsFault(readFault);
    }
    std::unique_ptr<void, decltype(&g_free)> owner(memory, g_free);
    if (size != size_t(pixelCount) * channelCount) {
        return readFault + std::string("libvips made ") + std::to_string(image->Xsize) + " x " +
               std::to_string(image->Ysize) + " x " + std::to_string(image->Bands) +
               " samples, not 32 x 32 x 3";
    }
    const auto* rgb = static_cast<const unsigned char*>(memory);
    for (int32_t i = 0; i < pixelCount; ++i) {
        const unsigned char* pixel = rgb + ptrdiff_t(i) * channelCount;
        picture.pixels[i] = colourOf(pixel[0], pixel[1], pixel[2]);
    }
    return {};
}

std::string writePng(std::span<const Picture> pictures, int scale, std::string& png)
{
    if (pictures.empty() || scale < 1 || scale > maxScale) {
        return "cannot write PNG: nothing to draw, or a scale outside 1 to " +
               std::to_string(maxScale);
    }
    const size_t width = pictures.size() * pictureWidth * size_t(scale);
    const size_t height = size_t(pictureHeight) * size_t(scale);
    std::vector<unsigned char> rgb(width * height * channelCount);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t column = x / size_t(scale);
            const Picture& picture = pictures[column / pictureWidth];
            const Colour colour =
                picture.pixels[y / size_t(scale) * pictureWidth + column % pictureWidth];
            for (int32_t c = 0; c < channelCount; ++c) {
                rgb[(y * width + x) * channelCount + size_t(c)] =
                    static_cast<unsigned char>(PictureModel::channel(colour, c));
            }
        }
    }
    Image image(vips_image_new_from_memory(rgb.data(), rgb.size(), int(width), int(height),
                                           channelCount, VIPS_FORMAT_UCHAR));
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
Image enlarged(const Picture& picture, int scale)
{
    unsigned char rgb[pixelCount * channelCount];
    PictureModel::rgbOf(picture, rgb);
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
    if (vips_text(&mask, caption.c_str(), "width", width, "dpi", previewCaptionDpi, nullptr) != 0) {
        return nullptr;
    }
    Image image(mask);
    const double white = maxChannel;
    if (!apply(image,
               [&](VipsImage* in, VipsImage** out) {
                   return vips_linear1(in, out, (white - grey) / white, grey, nullptr);
               }) ||
        !apply(image, [](VipsImage* in, VipsImage** out) {
            VipsImage* bands[channelCount] = {in, in, in};
            return vips_bandjoin(bands, out, channelCount, nullptr);
        })) {
        return nullptr;
    }
    return image;
}

} // namespace

std::string writePreview(std::span<const Picture> pictures, std::span<const std::string> captions,
                         int scale, std::string& png)
{
    constexpr int gap = 16;
    constexpr double grey = 128;
    const int side = pictureWidth * scale;
    const int count = int(pictures.size());
    std::vector<Image> texts;
    int textHeight = 0;
    for (const std::string& caption : captions) {
        texts.push_back(captionImage(caption, side, grey));
        if (texts.back() == nullptr) {
            return vipsFault("cannot write preview: ");
        }
        textHeight = std::max(textHeight, texts.back()->Ysize);
    }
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
    for (int i = 0; drawn && i < count; ++i) {
        const int x = gap + i * (side + gap);
        Image picture = enlarged(pictures[size_t(i)], scale);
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
