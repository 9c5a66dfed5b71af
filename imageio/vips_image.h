// What the readers and writers through libvips share: owned libvips
// objects, the loaders let near untrusted bytes, and how a libvips fault is
// worded.
#pragma once

#include "forms.h"

#include <vips/vips.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace picturetext::vips {

// Only these loaders are let near untrusted bytes; the rest (ImageMagick,
// PDF, FITS, CSV, matrix, vips' own format...) read far more than pictures.
constexpr std::string_view allowedLoaders[] = {
    "VipsForeignLoadPngSource",   "VipsForeignLoadJpegSource", "VipsForeignLoadWebpSource",
    "VipsForeignLoadNsgifSource", "VipsForeignLoadTiffSource", "VipsForeignLoadSvgSource",
    "VipsForeignLoadPpmSource",
};
constexpr std::string_view jpegLoader = "VipsForeignLoadJpegSource";
constexpr std::string_view svgLoader = "VipsForeignLoadSvgSource";
constexpr std::string_view ppmLoader = "VipsForeignLoadPpmSource";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;
using Source = std::unique_ptr<VipsSource, Unref>;

// libvips' log of faults as one line: its first non-empty line, without
// the newline. The log is left as it is, as other reads may share it
// (SharedLog).
inline std::string vipsFault(const char* prefix)
{
    const std::string buffer = vips_error_buffer();
    std::string line;
    for (size_t start = 0; start < buffer.size() && line.empty();) {
        const size_t end = std::min(buffer.find('\n', start), buffer.size());
        line = buffer.substr(start, end - start);
        start = end + 1;
    }
    return std::string(prefix) + (line.empty() ? "libvips gave no reason" : line);
}

constexpr char readFault[] = "cannot read picture: ";

inline Source sourceOf(std::string_view bytes)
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

inline Image headerOf(std::string_view bytes)
{
    return Image(vips_image_new_from_source(sourceOf(bytes).get(), "", "access",
                                            VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                            nullptr));
}

} // namespace picturetext::vips
