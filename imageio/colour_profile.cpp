// One transform for every front end: the profile to lcms2's own sRGB,
// relative colorimetric (as libvips converts by default), 8 bits in and out.
// lcms2 picks its optimisations by the pixel formats it is given, so the
// colour samples are first packed alike whatever the decoder's stride, and
// alpha never passes through lcms2.
#include "colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <memory>

namespace picturetext {

namespace {

constexpr cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;

// Pixels packed and converted at a time: a fixed buffer, whatever the
// picture's size.
constexpr size_t chunkPixels = 4096;
constexpr int maxColours = 4;

struct CloseProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, CloseProfile>;

struct DeleteTransform {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, DeleteTransform>;

cmsColorSpaceSignature spaceOf(int colours)
{
    switch (colours) {
    case 1:
        return cmsSigGrayData;
    case 3:
        return cmsSigRgbData;
    case 4:
        return cmsSigCmykData;
    default:
        return cmsColorSpaceSignature(0);
    }
}

cmsUInt32Number formatOf(int colours)
{
    switch (colours) {
    case 1:
        return TYPE_GRAY_8;
    case 3:
        return TYPE_RGB_8;
    default:
        return TYPE_CMYK_8;
    }
}

bool validSamples(const Samples& samples)
{
    return samples.colours >= 0 && samples.colours <= maxColours &&
           samples.stride >= samples.colours + (samples.alpha ? 1 : 0);
}

// The transform from the profile to sRGB, when lcms2 reads the profile as a
// device profile of these samples' colours and can build one from it (a
// profile's tags are read only then).
Transform transformFor(const Samples& samples, const uint8_t* profile, size_t length)
{
    if (profile == nullptr || length == 0 || !validSamples(samples) ||
        spaceOf(samples.colours) == 0 || length > UINT32_MAX) {
        return nullptr;
    }
    const Profile input(cmsOpenProfileFromMem(profile, cmsUInt32Number(length)));
    if (input == nullptr || cmsGetColorSpace(input.get()) != spaceOf(samples.colours)) {
        return nullptr;
    }
    const cmsProfileClassSignature kind = cmsGetDeviceClass(input.get());
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
        return nullptr;
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    return Transform(cmsCreateTransform(input.get(), formatOf(samples.colours), srgb.get(),
                                        TYPE_RGB_8, intent, 0));
}

// CMYK with no profile: each channel is what its ink and black leave of
// full light, (255 - ink) (255 - K) / 255 rounded; no ink is white. Only
// what is sure on every side: no guess at a press's inks.
void unmanagedCmyk(const uint8_t* cmyk, uint8_t* rgb)
{
    const int light = 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
        rgb[c] = uint8_t(((255 - cmyk[c]) * light + 127) / 255);
    }
}

} // namespace

bool usableProfile(const Samples& samples, const uint8_t* profile, size_t length)
{
    return transformFor(samples, profile, length) != nullptr;
}

bool toSrgb(const Samples& samples, const uint8_t* profile, size_t length, uint8_t* out)
{
    const Transform transform = transformFor(samples, profile, length);
    if (transform == nullptr && !(samples.colours == maxColours && validSamples(samples))) {
        return false;
    }
    const int outStride = samples.alpha ? 4 : 3;
    std::array<uint8_t, chunkPixels * maxColours> packed{};
    std::array<uint8_t, chunkPixels * 3> rgb{};
    for (size_t start = 0; start < samples.count; start += chunkPixels) {
        const size_t count = std::min(chunkPixels, samples.count - start);
        const uint8_t* pixel = samples.pixels + start * size_t(samples.stride);
        for (size_t i = 0; i < count; ++i, pixel += samples.stride) {
            std::copy_n(pixel, samples.colours, &packed[i * size_t(samples.colours)]);
        }
        if (transform != nullptr) {
            cmsDoTransform(transform.get(), packed.data(), rgb.data(), cmsUInt32Number(count));
        } else {
            for (size_t i = 0; i < count; ++i) {
                unmanagedCmyk(&packed[i * maxColours], &rgb[i * 3]);
            }
        }
        pixel = samples.pixels + start * size_t(samples.stride);
        uint8_t* to = out + start * size_t(outStride);
        for (size_t i = 0; i < count; ++i, pixel += samples.stride, to += outStride) {
            std::copy_n(&rgb[i * 3], 3, to);
            if (samples.alpha) {
                to[3] = pixel[samples.stride - 1];
            }
        }
    }
    return true;
}

} // namespace picturetext
