// Reading and writing 32 x 32 pictures and their texts, for picturetext.
//
// Every reader takes the whole input as bytes and either fills a PictureStore or
// returns a one-line description of what is wrong and where; an empty string
// means success. Nothing here prints or exits.
#pragma once

#include "fit.h"
#include "picture_model.h"
#include "text_input.h"

#include <span>
#include <string>
#include <string_view>

namespace picturetext {

[[nodiscard]] std::string readListing(std::string_view bytes, PictureStore& picture);

// What reading an image found besides the fitted picture.
struct ImageFacts {
    Colour background = 0;       // what padding and transparency became
    bool severalColours = false; // the decoded picture had more than one colour
};

// Reads any picture libvips loads (PNG, JPEG, WebP, GIF first frame, TIFF, SVG, PPM/PNM, ...)
// and fits it to 32 x 32. Refuses, before decoding, a picture of more than
// 2^28 pixels, 800 MB of decoded samples or rows of 65536 pixels, and a JPEG
// of more than 1000 scans. Returns "" or a one-line fault.
[[nodiscard]] std::string readImage(std::string_view bytes, const FitOptions& options,
                                    PictureStore& picture, ImageFacts* facts = nullptr);
// A listing when the bytes look like one, else a text when they are one, else
// readImage. `facts` is left alone for a listing or a text.
[[nodiscard]] std::string readPicture(std::string_view bytes, PictureStore& picture,
                                      const FitOptions& options = {}, ImageFacts* facts = nullptr);

// Some decoders cannot be stopped part way: unless stopDeadline comes within
// `seconds`, the process ends with `line` on standard error and status 1.
inline constexpr double defaultTimeLimit = 10;
void startDeadline(double seconds, std::string_view line);
void stopDeadline();

// Decodes the text an input holds into a picture, by the library's rule
// (picturetext_read_text): one trailing LF or CRLF allowed, or the text
// written as C string literals.
[[nodiscard]] std::string readText(std::string_view input, PictureStore& picture);

// The program's listing of a picture, byte for byte.
std::string listing(const PictureStore& picture);
inline constexpr int maxScale = 64;

// Pictures side by side, each pixel a scale x scale block, as an 8-bit RGB PNG.
[[nodiscard]] std::string writePng(std::span<const PictureStore> pictures, int scale,
                                   std::string& png);
// The pictures side by side on grey, each a scale x scale block a pixel,
// with a gap around them and each caption under its picture, as a PNG.
[[nodiscard]] std::string writePreview(std::span<const PictureStore> pictures,
                                       std::span<const std::string> captions, int scale,
                                       std::string& png);
// libvips must be started once per process before readImage/writePng; returns "" or a fault.
[[nodiscard]] std::string startImages(const char* argv0);

} // namespace picturetext
