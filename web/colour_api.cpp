// The page's colour module: the readers' conversion to sRGB
// (imageio/colour_profile.h, over lcms2) and a CMYK JPEG's samples decoded
// by libjpeg-turbo as libvips decodes them, for the worker to load only
// when a file carries a profile or is CMYK.
#include "colour_profile.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <jpeglib.h>

using namespace picturetext;

namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// A fault, or any warning (damage libjpeg got past), gives the picture up:
// the command line reads a damaged picture as a fault.
[[noreturn]] void giveUp(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

void warned(j_common_ptr info, int level)
{
    if (level < 0) {
        giveUp(info);
    }
}

} // namespace

extern "C" {

int colour_usable_profile(const uint8_t* pixels, size_t count, int stride, int colours, int alpha,
                          const uint8_t* profile, size_t length)
{
    return usableProfile(Samples{pixels, count, stride, colours, alpha != 0}, profile, length) ? 1
                                                                                               : 0;
}

int colour_to_srgb(const uint8_t* pixels, size_t count, int stride, int colours, int alpha,
                   const uint8_t* profile, size_t length, uint8_t* out)
{
    return toSrgb(Samples{pixels, count, stride, colours, alpha != 0}, profile, length, out) ? 1
                                                                                             : 0;
}

// A CMYK JPEG's samples, 4 bytes a pixel as ink (libjpeg hands back
// Adobe's inverted samples, which libvips always turns back), in memory the
// caller frees; its size in size[0] and size[1]. 0 when it is not a CMYK
// JPEG libjpeg decodes without a fault or warning.
uint8_t* colour_cmyk_jpeg(const uint8_t* bytes, size_t length, int* size)
{
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = giveUp;
    failure.manager.emit_message = warned;
    uint8_t* volatile samples = nullptr;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::free(samples);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    if (info.out_color_space != JCS_CMYK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const size_t row = size_t(info.output_width) * 4;
    samples = static_cast<uint8_t*>(std::malloc(row * info.output_height));
    if (samples == nullptr) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW at = samples + row * info.output_scanline;
        jpeg_read_scanlines(&info, &at, 1);
    }
    for (size_t i = 0; i < row * info.output_height; ++i) {
        samples[i] = uint8_t(255 - samples[i]);
    }
    size[0] = int(info.output_width);
    size[1] = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return samples;
}
}
