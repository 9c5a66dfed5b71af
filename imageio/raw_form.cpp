// Raw pixels, as `vips rawsave` and sharp's raw() write them.
//
// A grey picture becomes RGB by repeating its one sample, as libvips turns a
// grey PNG into sRGB, so that the raw dump of a picture and the picture's
// file give the same fitted pixels.
#include "forms.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace picturetext {

std::string readRaw(std::string_view bytes, int32_t width, int32_t height, int32_t channels,
                    const FitOptions& options, PictureStore& picture, ImageFacts* facts)
{
    if (width < 1 || height < 1 || channels < 1 || channels > channelCount + 1) {
        return format("raw pixels cannot be %d x %d x %d", width, height, channels);
    }
    const uint64_t count = uint64_t(width) * uint64_t(height);
    const uint64_t expected = count * uint64_t(channels);
    if (bytes.size() != expected) {
        return format("raw pixels of %d x %d x %d are %llu bytes, not %llu", width, height,
                      channels, static_cast<unsigned long long>(expected),
                      static_cast<unsigned long long>(bytes.size()));
    }
    const auto* samples = reinterpret_cast<const uint8_t*>(bytes.data());
    // Grey, with or without alpha, widened to RGB or RGBA.
    std::vector<uint8_t> widened;
    const bool grey = channels <= 2;
    if (grey) {
        const int32_t wide = channelCount + (channels - 1);
        widened.resize(count * uint64_t(wide));
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t* out = widened.data() + i * uint64_t(wide);
            const uint8_t* in = samples + i * uint64_t(channels);
            out[0] = out[1] = out[2] = in[0];
            if (channels == 2) {
                out[channelCount] = in[1];
            }
        }
        samples = widened.data();
        channels = wide;
    }
    const Colour background = fitPicture(samples, width, height, channels, options, picture);
    if (facts != nullptr) {
        *facts = {background, severalColours(samples, int64_t(count), channels), width, height};
    }
    return {};
}

} // namespace picturetext
