// Pictures in the formats libvips reads, fitted to 32 x 32, and PNGs of
// pictures written through libvips.
//
// libvips only decodes: to 8-bit sRGB, RGB or RGBA, shrunk on load where the
// format allows; the fit is the library's own, so that every front end gives
// the same picture for the same pixels. Untrusted bytes are held to a budget
// checked before anything is decoded: pixels, decoded bytes, the length of
// one row, and for JPEG the number of scans; SVG's embedded pictures are held
// to the same budget, as the renderer decodes them whole.
#include "forms.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <vips/vips.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace picturetext {

namespace {

using PictureModel::colourOf;
using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// Enough for any camera's photo (a 100-megapixel RGB at 16 bits is 600 MB)
// while keeping a forged header from taking the machine's memory: every
// decoded sample may be held at once, as PNG, GIF and PPM have no
// shrink-on-load.
constexpr int64_t maxPixels = int64_t(1) << 28;
constexpr int64_t maxDecodedBytes = 800'000'000;
// Decoders buffer whole rows, several at a time.
constexpr int64_t maxRowPixels = int64_t(1) << 16;
// Within a limited address space a picture's samples may take this share of
// it at most: decoders hold them more than once beside the libraries' own
// memory, and GLib ends the process on an allocation that fails.
constexpr int64_t addressSpaceShare = 4;
// A progressive JPEG has about ten scans; each one is decoded over the whole
// picture again.
constexpr int maxJpegScans = 1000;
// Shrink-on-load stops while every fitted pixel still averages this many
// decoded pixels each way, so the result stays close to fitting the whole
// picture.
constexpr int shrinkMargin = 4;

// Only these loaders are let near untrusted bytes; the rest (ImageMagick,
// PDF, FITS, CSV, matrix, vips' own format...) read far more than pictures.
constexpr std::string_view allowedLoaders[] = {
    "VipsForeignLoadPngSource",   "VipsForeignLoadJpegSource", "VipsForeignLoadWebpSource",
    "VipsForeignLoadNsgifSource", "VipsForeignLoadTiffSource", "VipsForeignLoadSvgSource",
    "VipsForeignLoadPpmSource",
};
constexpr std::string_view jpegLoader = "VipsForeignLoadJpegSource";
constexpr std::string_view webpLoader = "VipsForeignLoadWebpSource";
constexpr std::string_view svgLoader = "VipsForeignLoadSvgSource";
constexpr std::string_view ppmLoader = "VipsForeignLoadPpmSource";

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

// The address space the process may take (ulimit -v), or the most any may.
int64_t addressSpace()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > uint64_t(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    return int64_t(limit.rlim_cur);
}

// "" when decoding `image` stays within the budget, else what it exceeds.
std::string overBudget(const VipsImage* image)
{
    const int64_t width = image->Xsize;
    const int64_t height = image->Ysize;
    if (width < 1 || height < 1) {
        return format("%s%lld x %lld pixels is no picture", readFault,
                      static_cast<long long>(width), static_cast<long long>(height));
    }
    if (width > maxRowPixels) {
        return format("%srows of %lld pixels are longer than the %lld allowed", readFault,
                      static_cast<long long>(width), static_cast<long long>(maxRowPixels));
    }
    if (width * height > maxPixels) {
        return format("%s%lld x %lld pixels is more than the %lld allowed", readFault,
                      static_cast<long long>(width), static_cast<long long>(height),
                      static_cast<long long>(maxPixels));
    }
    const int64_t bytes =
        width * height * image->Bands * int64_t(vips_format_sizeof(VipsBandFormat(image->BandFmt)));
    const int64_t allowed = std::min(maxDecodedBytes, addressSpace() / addressSpaceShare);
    if (bytes > allowed) {
        return format("%s%lld bytes decoded is more than the %lld allowed%s", readFault,
                      static_cast<long long>(bytes), static_cast<long long>(allowed),
                      allowed < maxDecodedBytes ? " in this address space (ulimit -v)" : "");
    }
    return {};
}

// Counts a JPEG's scans by walking its segments, so that a file of endless
// scans is refused before libjpeg decodes each of them.
int jpegScans(std::string_view bytes)
{
    constexpr unsigned char marker = 0xFF, startOfScan = 0xDA, endOfImage = 0xD9;
    constexpr unsigned char firstRestart = 0xD0, lastRestart = 0xD7, temporary = 0x01;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    int scans = 0;
    size_t i = 2; // past the start of image
    while (i + 1 < bytes.size()) {
        if (at(i) != marker) { // entropy-coded data, up to the next marker
            ++i;
            continue;
        }
        const unsigned char code = at(i + 1);
        if (code == marker) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (code == 0 || code == temporary || (code >= firstRestart && code <= lastRestart)) {
            continue; // stuffed byte, or a marker without a segment
        }
        if (code == endOfImage || i + 1 >= bytes.size()) {
            break;
        }
        scans += code == startOfScan;
        i += size_t(at(i)) << 8 | at(i + 1);
    }
    return scans;
}

// Skips white space and comments in a PBM, PGM or PPM from `i` on.
size_t pnmSpace(std::string_view bytes, size_t i)
{
    while (i < bytes.size() && !isDigit(bytes[i]) && bytes[i] != '-') {
        i = bytes[i] == '#' ? std::min(bytes.find('\n', i), bytes.size()) : i + 1;
    }
    return i;
}

// The header field from `i` on, after white space and comments; `i` is
// left just past it.
std::string_view pnmField(std::string_view bytes, size_t& i)
{
    i = pnmSpace(bytes, i);
    const size_t start = i;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])) == 0) {
        ++i;
    }
    return bytes.substr(start, i - start);
}

int64_t pnmNumber(std::string_view field)
{
    int64_t value = 0;
    for (const char c : field) {
        value = isDigit(c) ? std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX) : value;
    }
    return value;
}

// PBM, PGM, PPM and PFM, checked where libvips would let them through or
// word it in its own terms: a size of zero, and a picture cut short (a
// plain one's missing samples would be read as zeros). "" or the fault.
std::string pnmFault(std::string_view bytes)
{
    const char form = bytes.size() < 2 || bytes[0] != 'P' ? '\0' : bytes[1];
    const bool floats = form == 'F' || form == 'f';
    if ((form < '1' || form > '6') && !floats) {
        return {};
    }
    const bool bits = form == '1' || form == '4';
    size_t i = 2;
    const int64_t width = pnmNumber(pnmField(bytes, i));
    const int64_t height = pnmNumber(pnmField(bytes, i));
    if (width == 0 || height == 0) {
        return format("%s%lld x %lld pixels is no picture", readFault,
                      static_cast<long long>(width), static_cast<long long>(height));
    }
    // A size past the pixel cap is the budget's to refuse; below it every
    // count here fits 64 bits.
    if (width * height > maxPixels) {
        return {};
    }
    const int64_t largest = bits ? 1 : pnmNumber(pnmField(bytes, i));
    const int64_t channels = form == '3' || form == '6' || form == 'F' ? 3 : 1;
    if (form >= '4' || floats) { // one white space byte, then the samples
        const int64_t sampleBytes = floats ? 4 : largest > 255 ? 2 : 1;
        const int64_t wanted =
            bits ? (width + 7) / 8 * height : width * height * channels * sampleBytes;
        const int64_t have = int64_t(bytes.size()) - int64_t(std::min(i + 1, bytes.size()));
        if (have < wanted) {
            return format("%sthe picture ends early: %lld of %lld bytes", readFault,
                          static_cast<long long>(have), static_cast<long long>(wanted));
        }
        return {};
    }
    const int64_t wanted = width * height * channels;
    int64_t samples = 0;
    // A bitmap's samples may run together: each digit is one.
    for (i = pnmSpace(bytes, i); i < bytes.size() && samples < wanted; i = pnmSpace(bytes, i)) {
        ++samples;
        for (++i; !bits && i < bytes.size() && isDigit(bytes[i]); ++i) {
        }
    }
    if (samples < wanted) {
        return format("%sthe picture ends early: %lld of %lld samples", readFault,
                      static_cast<long long>(samples), static_cast<long long>(wanted));
    }
    return {};
}

std::string checkedHeader(std::string_view bytes, const char* loader, int depth);

// The bytes of the data URL at the start of `url`, base64 or
// percent-encoded as its header says; an attribute's URL runs to its end,
// one in CSS to the quote or parenthesis that closes it.
std::string dataUrlBytes(std::string_view url)
{
    url = url.substr(0, url.find_first_of(")'\""));
    const size_t comma = url.find(',');
    if (comma == url.npos) {
        return {};
    }
    std::string header(url.substr(0, comma));
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string_view body = url.substr(comma + 1);
    if (header.ends_with(";base64")) {
        std::string encoded;
        for (const char c : body) {
            if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' ||
                c == '=') {
                encoded += c;
            } else if (std::isspace(static_cast<unsigned char>(c)) == 0) {
                break;
            }
        }
        gsize size = 0;
        const std::unique_ptr<guchar, decltype(&g_free)> decoded(
            g_base64_decode(encoded.c_str(), &size), g_free);
        return {reinterpret_cast<const char*>(decoded.get()), size};
    }
    std::string bytes;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size() && g_ascii_isxdigit(body[i + 1]) &&
            g_ascii_isxdigit(body[i + 2])) {
            bytes +=
                char(g_ascii_xdigit_value(body[i + 1]) * 16 + g_ascii_xdigit_value(body[i + 2]));
            i += 2;
        } else {
            bytes += body[i];
        }
    }
    return bytes;
}

// The data URLs in an SVG's attributes and text, read as the renderer
// reads them: entities and character references expanded, the scheme in
// any case. A file that is not well-formed XML is a fault, as it is to the
// renderer.
std::string dataUrlsOf(std::string_view svg, std::vector<std::string>& urls)
{
    if (svg.size() > size_t(std::numeric_limits<int>::max())) {
        return format("%sthe SVG is too long to parse", readFault);
    }
    const std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
        xmlReaderForMemory(svg.data(), int(svg.size()), nullptr, nullptr,
                           XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                               XML_PARSE_NOWARNING),
        xmlFreeTextReader);
    if (reader == nullptr) {
        return format("%sthe SVG cannot be parsed", readFault);
    }
    // A URL is a whole attribute (href) or within CSS's url(...), quoted
    // or not.
    const auto take = [&urls](std::string_view url) {
        url.remove_prefix(std::min(url.size(), url.find_first_not_of(" \t\r\n\f\"'")));
        if (url.size() >= 5 && g_ascii_strncasecmp(url.data(), "data:", 5) == 0) {
            urls.push_back(dataUrlBytes(url.substr(5)));
        }
    };
    const auto look = [&take](const xmlChar* value) {
        const std::string_view text(value == nullptr ? "" : reinterpret_cast<const char*>(value));
        take(text);
        for (size_t at = 0; at + 4 <= text.size(); ++at) {
            if (g_ascii_strncasecmp(text.data() + at, "url(", 4) == 0) {
                take(text.substr(at + 4));
            }
        }
    };
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        look(xmlTextReaderConstValue(reader.get()));
        while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1) {
            look(xmlTextReaderConstValue(reader.get()));
        }
    }
    if (status != 0) {
        const xmlError* error = xmlGetLastError();
        std::string message = error != nullptr && error->message != nullptr ? error->message : "";
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())) != 0) {
            message.pop_back();
        }
        return format("%sthe SVG is not well-formed XML%s%s", readFault,
                      message.empty() ? "" : ": ", message.c_str());
    }
    return {};
}

// Every picture an SVG embeds as a data URL, held to the same budget: the
// renderer decodes them at full size whatever size they are drawn at.
std::string embeddedOverBudget(std::string_view svg, int depth)
{
    constexpr int maxDepth = 4;
    std::vector<std::string> pictures;
    if (std::string fault = dataUrlsOf(svg, pictures); !fault.empty()) {
        return fault;
    }
    for (const std::string& picture : pictures) {
        if (depth == maxDepth) {
            return format("%san SVG nests pictures more than %d deep", readFault, maxDepth);
        }
        const char* loader = vips_foreign_find_load_source(sourceOf(picture).get());
        if (loader == nullptr) {
            vips_error_clear();
            return format("%san embedded picture is in no known format", readFault);
        }
        if (std::string fault = checkedHeader(picture, loader, depth + 1); !fault.empty()) {
            return fault.insert(sizeof readFault - 1, "an embedded picture: ");
        }
    }
    return {};
}

bool allowed(const char* loader)
{
    return std::find(std::begin(allowedLoaders), std::end(allowedLoaders), loader) !=
           std::end(allowedLoaders);
}

Image headerOf(std::string_view bytes)
{
    return Image(vips_image_new_from_source(sourceOf(bytes).get(), "", "access",
                                            VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                            nullptr));
}

// Reads the header of `bytes` and checks everything about them that can be
// checked before decoding. "" or the fault.
std::string checkedHeader(std::string_view bytes, const char* loader, int depth)
{
    if (!allowed(loader)) {
        return format("%s%s is not among the forms read", readFault, loader);
    }
    const Image header = headerOf(bytes);
    if (header == nullptr) {
        return vipsFault(readFault);
    }
    // A vector is drawn at the size it is fitted to, whatever it declares.
    if (loader == svgLoader) {
        return embeddedOverBudget(bytes, depth);
    }
    if (std::string fault = overBudget(header.get()); !fault.empty()) {
        return fault;
    }
    if (loader == ppmLoader) {
        return pnmFault(bytes);
    }
    if (loader == jpegLoader) {
        if (const int scans = jpegScans(bytes); scans > maxJpegScans) {
            return format("%s%d scans is more than the %d allowed", readFault, scans, maxJpegScans);
        }
    }
    return {};
}

// How much smaller than its header says `loader` may decode the picture,
// as a factor: the fitted side each way still averages shrinkMargin
// decoded pixels. The longer side is fitted for contain, the shorter
// otherwise.
double shrinkFor(const VipsImage* header, const FitOptions& options)
{
    const int fitted = options.fit == Fit::contain ? std::max(header->Xsize, header->Ysize)
                                                   : std::min(header->Xsize, header->Ysize);
    return double(fitted) / (shrinkMargin * pictureWidth);
}

// The picture decoded, shrunk on load where its form allows. A picture of
// exactly 32 x 32 is never resampled.
Image decoded(std::string_view bytes, const char* loader, const FitOptions& options)
{
    Image header = headerOf(bytes);
    if (header == nullptr) {
        return nullptr;
    }
    const double shrink = shrinkFor(header.get(), options);
    const Source source = sourceOf(bytes);
    const auto load = [&](const char* option, auto value) {
        return Image(vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                                "fail_on", VIPS_FAIL_ON_ERROR, option, value,
                                                nullptr));
    };
    if (loader == jpegLoader && shrink >= 2) {
        constexpr int jpegShrinks[] = {8, 4, 2}; // what the DCT scales by
        return load("shrink", *std::find_if(std::begin(jpegShrinks), std::end(jpegShrinks),
                                            [&](int s) { return s <= shrink; }));
    }
    if (loader == webpLoader && shrink >= 2) {
        return load("scale", 1 / shrink);
    }
    if (loader == svgLoader) {
        return load("scale", 1 / shrink);
    }
    return header;
}

// Any colour space and depth to 8-bit sRGB, RGB or RGBA, upright.
bool toRgb(Image& image)
{
    const bool tagged = vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0;
    // Untagged pictures are taken as sRGB already: an sRGB to sRGB
    // transform would still move their colours.
    if (!apply(image,
               [tagged](VipsImage* in, VipsImage** out) {
                   return tagged ? vips_icc_transform(in, out, "srgb", "embedded", TRUE, nullptr)
                                 : vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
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

// Whether any two pixels differ; fully transparent pixels are all alike.
bool severalColours(const uint8_t* pixels, int64_t count, int32_t channels)
{
    const auto key = [&](int64_t i) {
        const uint8_t* p = pixels + i * channels;
        if (channels == channelCount + 1 && p[channelCount] == 0) {
            return uint32_t(0);
        }
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
               uint32_t(channels == channelCount + 1 ? p[channelCount] : maxChannel) << 24;
    };
    for (int64_t i = 1; i < count; ++i) {
        if (key(i) != key(0)) {
            return true;
        }
    }
    return false;
}

// The line for the deadline's signal handler, which may only write it.
char deadlineLine[512];
size_t deadlineLength = 0;

extern "C" void missedDeadline(int)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, deadlineLine, deadlineLength);
    _exit(1);
}

void setTimer(double seconds)
{
    const double whole = std::floor(seconds);
    itimerval timer{};
    timer.it_value.tv_sec = time_t(whole);
    timer.it_value.tv_usec = suseconds_t((seconds - whole) * 1e6);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

} // namespace

std::string startImages(const char* argv0)
{
    // Damaged input makes libvips, GLib and the libraries under them log
    // warnings; the faults that matter come back through the error buffer,
    // and the caller says them in its own words.
    static bool silenced = false;
    if (!silenced) {
        silenced = true;
        g_log_set_writer_func(
            [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
            nullptr, nullptr);
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                  nullptr);
    }
    // An SVG's external entities are never read: not by the check of its
    // embedded pictures, nor by the renderer, which parses with the same
    // library.
    xmlInitParser();
    xmlSetExternalEntityLoader(
        [](const char*, const char*, xmlParserCtxtPtr) -> xmlParserInputPtr { return nullptr; });
    if (VIPS_INIT(argv0) != 0) {
        return vipsFault("cannot start libvips: ");
    }
    // Nothing is reused from one picture to the next (cached operations
    // are keyed on buffer addresses), and one thread keeps results and
    // memory the same from run to run.
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    return {};
}

std::string readImage(std::string_view bytes, const FitOptions& options, PictureStore& picture,
                      ImageFacts* facts)
{
    const char* loader = vips_foreign_find_load_source(sourceOf(bytes).get());
    if (loader == nullptr) {
        return vipsFault(readFault);
    }
    if (std::string fault = checkedHeader(bytes, loader, 0); !fault.empty()) {
        return fault;
    }
    Image image = decoded(bytes, loader, options);
    if (image == nullptr) {
        return vipsFault(readFault);
    }
    if (std::string fault = overBudget(image.get()); !fault.empty()) {
        return fault;
    }
    if (!toRgb(image)) {
        return vipsFault(readFault);
    }
    // Some loaders note damage (a JPEG ending early) in the error buffer
    // and still hand back pixels: a picture read with faults is a fault.
    vips_error_clear();
    size_t size = 0;
    const std::unique_ptr<void, decltype(&g_free)> memory(
        vips_image_write_to_memory(image.get(), &size), g_free);
    if (memory == nullptr || vips_error_buffer()[0] != '\0') {
        return vipsFault(readFault);
    }
    const int32_t channels = image->Bands;
    const int64_t count = int64_t(image->Xsize) * image->Ysize;
    if ((channels != channelCount && channels != channelCount + 1) ||
        size != size_t(count) * size_t(channels)) {
        return format("%slibvips made %d x %d x %d samples, not RGB or RGBA", readFault,
                      image->Xsize, image->Ysize, image->Bands);
    }
    const auto* pixels = static_cast<const uint8_t*>(memory.get());
    const Colour background =
        fitPicture(pixels, image->Xsize, image->Ysize, channels, options, picture);
    if (facts != nullptr) {
        *facts = {background, severalColours(pixels, count, channels)};
    }
    return {};
}

void startDeadline(double seconds, std::string_view line)
{
    deadlineLength = std::min(line.size(), sizeof deadlineLine);
    std::memcpy(deadlineLine, line.data(), deadlineLength);
    struct sigaction action {};
    action.sa_handler = missedDeadline;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    // A timer of zero would be none, and one of more than a year is as good
    // as none.
    constexpr double shortest = 1e-6, longest = 365 * 24 * 3600.0;
    setTimer(std::clamp(seconds, shortest, longest));
}

void stopDeadline()
{
    setTimer(0);
}

std::string writePng(std::span<const PictureStore> pictures, int scale, std::string& png)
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
            const PictureStore& picture = pictures[column / pictureWidth];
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
Image enlarged(const PictureStore& picture, int scale)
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

std::string writePreview(std::span<const PictureStore> pictures,
                         std::span<const std::string> captions, int scale, std::string& png)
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
