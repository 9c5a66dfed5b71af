// Pictures in the formats libvips reads, fitted to 32 x 32.
//
// libvips only decodes: to 8-bit sRGB, RGB or RGBA, upright, at the size the
// picture has, once the bytes are within the budget (image_limits.h); the
// fit is the library's own, so that every front end gives the same picture
// for the same pixels. No picture is shrunk on load (a JPEG's DCT scaling,
// WebP's scaled decode): a browser or Pillow decodes at full size and could
// not fit the same pixels.
#include "colour_profile.h"
#include "image_limits.h"
#include "vips_image.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace picturetext {

using namespace vips;

namespace {

using PictureModel::pictureWidth;

// An SVG is drawn at a size where every fitted pixel averages this many
// drawn pixels each way, so the result stays close to fitting a drawing of
// any size.
constexpr int shrinkMargin = 4;

// How much smaller than its header says an SVG is drawn, as a factor: the
// fitted side each way still averages shrinkMargin drawn pixels. The longer
// side is fitted for contain, the shorter otherwise.
double shrinkFor(const VipsImage* header, const FitOptions& options)
{
    const int fitted = options.fit == Fit::contain ? std::max(header->Xsize, header->Ysize)
                                                   : std::min(header->Xsize, header->Ysize);
    return double(fitted) / (shrinkMargin * pictureWidth);
}

// The picture of `bytes` decoded from its checked `header`; an SVG drawn at
// the size the fit needs.
Image decoded(std::string_view bytes, Image header, const char* loader, const FitOptions& options,
              ImageFacts& facts)
{
    facts.width = header->Xsize;
    facts.height = header->Ysize;
    // Orientations 5 to 8 turn the picture a quarter: it is shown, and
    // fitted, the other way round.
    if (vips_image_get_orientation(header.get()) >= 5) {
        std::swap(facts.width, facts.height);
    }
    if (loader != svgLoader) {
        return header;
    }
    const Source source = sourceOf(bytes);
    return Image(vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                            "fail_on", VIPS_FAIL_ON_ERROR, "scale",
                                            1 / shrinkFor(header.get(), options), nullptr));
}

// A picture whose colours colour_profile.h converts, after decoding, rather
// than libvips: one with a profile lcms2 reads for its samples, and CMYK. The
// page runs the same conversion, so both fit the same pixels.
struct Managed {
    bool on = false;
    // A profile of a picture the conversion could take, that it does not
    // use: the picture is taken as untagged, as the page takes it.
    bool refused = false;
    std::string profile;
    int colours = 0;
    bool alpha = false;
};

// The colour samples each pixel of a picture in this interpretation has.
int coloursOf(VipsInterpretation interpretation)
{
    switch (interpretation) {
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
        return 1;
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB:
    case VIPS_INTERPRETATION_RGB16:
        return 3;
    case VIPS_INTERPRETATION_CMYK:
        return 4;
    default:
        return 0;
    }
}

// What, of the decoded picture, colour_profile.h converts: nothing (`on`
// false) for pictures libvips takes to sRGB as before.
Managed managedOf(VipsImage* image)
{
    Managed managed;
    managed.colours = coloursOf(image->Type);
    managed.alpha = image->Bands > managed.colours;
    if (managed.colours == 0 ||
        (image->BandFmt != VIPS_FORMAT_UCHAR && image->BandFmt != VIPS_FORMAT_USHORT)) {
        return {};
    }
    const void* blob = nullptr;
    size_t length = 0;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) != 0 &&
        vips_image_get_blob(image, VIPS_META_ICC_NAME, &blob, &length) == 0) {
        managed.profile.assign(static_cast<const char*>(blob), length);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(managed.profile.data());
    const Samples samples{nullptr, 0, managed.colours + 1, managed.colours, managed.alpha};
    managed.on = usableProfile(samples, bytes, managed.profile.size()) || managed.colours == 4;
    managed.refused = !managed.on && !managed.profile.empty();
    return managed;
}

// Any colour space and depth to 8-bit sRGB, RGB or RGBA, upright; or, for
// a managed picture, its samples 8-bit and upright, colours and alpha.
bool toRgb(Image& image, Managed& managed)
{
    managed = managedOf(image.get());
    const bool tagged =
        vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 && !managed.refused;
    // Untagged pictures are taken as sRGB already: an sRGB to sRGB
    // transform would still move their colours. 16-bit samples keep their
    // high byte, as the page's decoder does.
    if (!apply(image,
               [&managed, tagged](VipsImage* in, VipsImage** out) {
                   if (managed.on) {
                       return in->BandFmt == VIPS_FORMAT_UCHAR ? vips_copy(in, out, nullptr)
                                                               : vips_msb(in, out, nullptr);
                   }
                   return tagged ? vips_icc_transform(in, out, "srgb", "embedded", TRUE, nullptr)
                                 : vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
               }) ||
        !apply(image, [](VipsImage* in, VipsImage** out) {
            return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr);
        })) {
        return false;
    }
    const int colours = managed.on ? managed.colours : channelCount;
    if (image->Bands > colours + 1 && !apply(image, [colours](VipsImage* in, VipsImage** out) {
            return vips_extract_band(in, out, 0, "n", colours + 1, nullptr);
        })) {
        return false;
    }
    // Turning needs the whole picture, which a sequential read cannot give.
    if (vips_image_get_orientation(image.get()) > 1) {
        return apply(image,
                     [](VipsImage* in, VipsImage** out) {
                         *out = vips_image_copy_memory(in);
                         return *out == nullptr ? -1 : 0;
                     }) &&
               apply(image,
                     [](VipsImage* in, VipsImage** out) { return vips_autorot(in, out, nullptr); });
    }
    return true;
}

} // namespace

std::string startImages(const char* argv0)
{
    static std::once_flag once;
    static std::string fault;
    std::call_once(once, [argv0] {
        // Damaged input makes libvips, GLib and the libraries under them log
        // warnings; the faults that matter come back through libvips' log,
        // and the caller says them in its own words.
        g_log_set_writer_func(
            [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
            nullptr, nullptr);
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                  nullptr);
        // An SVG's external entities are never read: not by the check of its
        // embedded pictures, nor by the renderer, which parses with the same
        // library.
        xmlInitParser();
        xmlSetExternalEntityLoader([](const char*, const char*,
                                      xmlParserCtxtPtr) -> xmlParserInputPtr { return nullptr; });
        if (VIPS_INIT(argv0) != 0) {
            fault = vipsFault("cannot start libvips: ");
            return;
        }
        // Nothing is reused from one picture to the next (cached operations
        // are keyed on buffer addresses), and one thread a picture keeps
        // results and memory the same from run to run.
        vips_cache_set_max(0);
        vips_concurrency_set(1);
    });
    return fault;
}

namespace {

// Finds the loader for `bytes`, checks their header and opens them for
// decoding. libvips freezes its log while it tries loaders (around every
// open from bytes, and inside some loaders' sniffing), so these are the
// steps a shared read takes alone.
std::string opened(std::string_view bytes, const FitOptions& options, Image& image,
                   ImageFacts& facts)
{
    const char* loader = vips_foreign_find_load_source(sourceOf(bytes).get());
    if (loader == nullptr) {
        return vipsFault(readFault);
    }
    Image header;
    if (std::string fault = checkedHeader(bytes, loader, 0, header); !fault.empty()) {
        return fault;
    }
    image = decoded(bytes, std::move(header), loader, options, facts);
    return image == nullptr ? vipsFault(readFault) : std::string();
}

// Decodes the opened picture and fits it.
std::string fitted(Image& image, const FitOptions& options, PictureStore& picture,
                   ImageFacts& facts, bool alone)
{
    if (std::string fault = overBudget(image.get()); !fault.empty()) {
        return fault;
    }
    Managed managed;
    if (!toRgb(image, managed)) {
        return vipsFault(readFault);
    }
    // Some loaders note damage (a JPEG ending early) in the log and still
    // hand back pixels: a picture read with faults is a fault. What the
    // header left there is about the same bytes, and comes again.
    if (alone) {
        vips_error_clear();
    }
    size_t size = 0;
    const std::unique_ptr<void, decltype(&g_free)> memory(
        vips_image_write_to_memory(image.get(), &size), g_free);
    if (memory == nullptr || vips_error_buffer()[0] != '\0') {
        return vipsFault(readFault);
    }
    int32_t channels = image->Bands;
    const int64_t count = int64_t(image->Xsize) * image->Ysize;
    const int32_t colours = managed.on ? managed.colours : channelCount;
    if ((channels != colours && channels != colours + 1) ||
        size != size_t(count) * size_t(channels)) {
        return format("%slibvips made %d x %d x %d samples, not RGB or RGBA", readFault,
                      image->Xsize, image->Ysize, image->Bands);
    }
    const auto* pixels = static_cast<const uint8_t*>(memory.get());
    std::vector<uint8_t> converted;
    if (managed.on) {
        const Samples samples{pixels, size_t(count), channels, colours, channels > colours};
        converted.resize(size_t(count) * (samples.alpha ? channelCount + 1 : channelCount));
        if (!toSrgb(samples, reinterpret_cast<const uint8_t*>(managed.profile.data()),
                    managed.profile.size(), converted.data())) {
            return format("%slcms2 cannot convert its colour profile", readFault);
        }
        pixels = converted.data();
        channels = samples.alpha ? channelCount + 1 : channelCount;
    }
    const Colour background =
        fitPicture(pixels, image->Xsize, image->Ysize, channels, options, picture);
    facts.background = background;
    facts.severalColours = severalColours(pixels, count, channels);
    return {};
}

// Tells the caller of a shared read for as long as it holds the lock.
class Holding {
public:
    explicit Holding(const SharedLog& shared) : shared(shared)
    {
        if (shared.holding) {
            shared.holding(true);
        }
    }
    ~Holding()
    {
        if (shared.holding) {
            shared.holding(false);
        }
    }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    const SharedLog& shared;
};

// Anything in the log, a fault's line included, may be another read's.
bool unsure(const std::string& fault)
{
    return !fault.empty() || vips_error_buffer()[0] != '\0';
}

} // namespace

std::string readImage(std::string_view bytes, const FitOptions& options, PictureStore& picture,
                      ImageFacts* facts, SharedLog* shared)
{
    Image image;
    ImageFacts found;
    if (shared == nullptr) {
        vips_error_clear();
        std::string fault = opened(bytes, options, image, found);
        if (fault.empty()) {
            fault = fitted(image, options, picture, found, true);
        }
        vips_error_clear();
        if (fault.empty() && facts != nullptr) {
            *facts = found;
        }
        return fault;
    }
    // No read decodes while another tries loaders, so no note of damage is
    // dropped; each looks at the log before letting its lock go, as a read
    // alone clears it.
    {
        const std::unique_lock lock(shared->lock);
        const Holding holding(*shared);
        std::string fault = opened(bytes, options, image, found);
        shared->unsure = unsure(fault);
        if (shared->unsure) {
            return fault;
        }
    }
    const std::shared_lock lock(shared->lock);
    const Holding holding(*shared);
    std::string fault = fitted(image, options, picture, found, false);
    shared->unsure = unsure(fault);
    if (fault.empty() && facts != nullptr) {
        *facts = found;
    }
    return fault;
}

} // namespace picturetext
