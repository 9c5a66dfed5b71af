// Decoded samples to 8-bit sRGB through the picture's ICC profile, by lcms2.
// The command line's readers and the page (as WebAssembly) both run this, so
// that a tagged picture gives the same pixels, to the last bit, in every
// front end. No I/O and nothing of libvips here: samples and a profile's
// bytes in, sRGB out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picturetext {

// Decoded pixels: `count` of them, `stride` bytes apart, each `colours`
// samples from its first byte (1 grey, 3 RGB, 4 CMYK as ink, 0 none) and,
// when `alpha`, alpha in its last byte. A decoder that widens grey to RGB
// still says 1: its first sample is the grey.
struct Samples {
    const uint8_t* pixels;
    size_t count;
    int stride;
    int colours;
    bool alpha;
};

// Whether the profile is one these samples are converted by: lcms2 reads it
// as a device profile of the samples' colours and builds the transform. A
// picture whose profile is not is taken as it would be untagged (CMYK by
// the fixed rule).
bool usableProfile(const Samples& samples, const uint8_t* profile, size_t length);

// Writes the samples as sRGB, 3 bytes a pixel or 4 with alpha (carried
// through as it is), into `out`: through the profile when it is usable,
// CMYK without one by the fixed rule in colour_profile.cpp. False, and
// nothing written, for other samples without a usable profile: grey or
// RGB taken as sRGB already.
bool toSrgb(const Samples& samples, const uint8_t* profile, size_t length, uint8_t* out);

} // namespace picturetext
