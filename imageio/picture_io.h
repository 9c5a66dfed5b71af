// Reading and writing 32 x 32 pictures and their texts, for picturetext.
//
// Every reader takes the whole input as bytes and either fills a PictureStore or
// returns a one-line description of what is wrong and where; an empty string
// means success. Nothing here prints or exits.
#pragma once

#include "fit.h"
#include "picture_model.h"
#include "text_input.h"

#include <functional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

namespace picturetext {

[[nodiscard]] std::string readListing(std::string_view bytes, PictureStore& picture);

// What reading an image found besides the fitted picture.
struct ImageFacts {
    Colour background = 0;       // what padding and transparency became
    bool severalColours = false; // the decoded picture had more than one colour
    // As its header gives it, turned upright as its EXIF orientation says,
    // before an SVG is drawn to size or fitting; a text or a listing is
    // already 32 x 32.
    int width = PictureModel::pictureWidth;
    int height = PictureModel::pictureHeight;
};

// libvips keeps one log of faults for the whole process, and a picture read
// with faults is known by what that log holds after it: some loaders note
// damage there and still hand back pixels. A read alone clears the log and
// words any fault from it. Reads at once on several threads share it: none
// of them clears it, and one that faults or finds anything in it cannot
// tell whose it is, so it says it is unsure, and only a read alone can judge
// that picture and word its fault. libvips also drops what any thread logs
// while one thread tries loaders on bytes, so a shared read holds the
// caller's `lock` uniquely to find its loader and open its picture, and
// shared to decode it: pictures that read cleanly are still decoded at once,
// and no note of damage is made while the log is frozen. The caller reads
// alone under the same lock held uniquely. A read may wait long for the
// lock, while others decode: `holding`, when set, is told true once the
// lock is held for a part of the read and false before it is let go, so
// that a caller's clock counts the read's own work and not its waiting.
struct SharedLog {
    std::shared_mutex& lock;
    bool unsure = false;
    std::function<void(bool)> holding = nullptr;
};

// Reads any picture libvips loads (PNG, JPEG, WebP, GIF first frame, TIFF, SVG, PPM/PNM, ...)
// and fits it to 32 x 32. Refuses, before decoding, a picture of more than
// 2^28 pixels, 800 MB of decoded samples or rows of 65536 pixels, and a JPEG
// of more than 1000 scans. Returns "" or a one-line fault. Reads alone
// unless given `shared`.
[[nodiscard]] std::string readImage(std::string_view bytes, const FitOptions& options,
                                    PictureStore& picture, ImageFacts* facts = nullptr,
                                    SharedLog* shared = nullptr);
// Raw pixels: width x height of `channels` 8-bit samples each, interleaved
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), as libvips's rawsave writes
// them, fitted as readImage fits the same pixels decoded from a file. Refuses
// bytes that are not exactly that many.
[[nodiscard]] std::string readRaw(std::string_view bytes, int32_t width, int32_t height,
                                  int32_t channels, const FitOptions& options,
                                  PictureStore& picture, ImageFacts* facts = nullptr);
// A listing when the bytes look like one, else a text when they are one, else
// readImage. `facts` is left alone for a listing or a text.
[[nodiscard]] std::string readPicture(std::string_view bytes, PictureStore& picture,
                                      const FitOptions& options = {}, ImageFacts* facts = nullptr,
                                      SharedLog* shared = nullptr);

// Decodes the text an input holds into a picture, by the library's rule
// (picturetext_read_text): one trailing LF or CRLF allowed, or the text
// written as C string literals; the safe form too, unless `form`
// (a picturetext_form) says plain. `clear`, when given, gets whether the text
// declares its black pixels clear.
[[nodiscard]] std::string readText(std::string_view input, PictureStore& picture, int form = 0,
                                   bool* clear = nullptr);

// The program's listing of a picture, byte for byte.
std::string listing(const PictureStore& picture);
inline constexpr int maxScale = 64;

// Pictures side by side, each pixel a scale x scale block, as an 8-bit RGB
// PNG, or RGBA with black clear when `clearBlack`.
[[nodiscard]] std::string writePng(std::span<const PictureStore> pictures, int scale,
                                   std::string& png, bool clearBlack = false);
// The pictures side by side on grey, each a scale x scale block a pixel,
// with a gap around them and each caption under its picture, as a PNG.
[[nodiscard]] std::string writePreview(std::span<const PictureStore> pictures,
                                       std::span<const std::string> captions, int scale,
                                       std::string& png);
// The picture as a data URL of an image: WebP lossless, its black pixels
// clear when `transparent`, every other pixel opaque.
[[nodiscard]] std::string writeDataUrl(const PictureStore& picture, bool transparent,
                                       std::string& url);
// libvips must be started before readImage/writePng; it starts once per
// process, however often this is called, and every call returns the same ""
// or fault.
[[nodiscard]] std::string startImages(const char* argv0);

} // namespace picturetext
