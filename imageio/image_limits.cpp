// Untrusted bytes are held to a budget checked before anything is decoded:
// pixels, decoded bytes, the length of one row, and for JPEG the number of
// scans; an SVG to what svg_limits.h checks.
#include "image_limits.h"
#include "svg_limits.h"
#include "vips_image.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

namespace picturetext::vips {

namespace {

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

} // namespace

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

namespace {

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

bool allowed(const char* loader)
{
    return std::find(std::begin(allowedLoaders), std::end(allowedLoaders), loader) !=
           std::end(allowedLoaders);
}

} // namespace

std::string checkedHeader(std::string_view bytes, const char* loader, int depth, Image& header)
{
    if (!allowed(loader)) {
        return format("%s%s is not among the forms read", readFault, loader);
    }
    // An SVG is checked before the renderer measures it, which may take as
    // long as drawing it.
    if (loader == svgLoader) {
        if (std::string fault = svgFault(bytes, depth); !fault.empty()) {
            return fault;
        }
    }
    header = headerOf(bytes);
    if (header == nullptr) {
        return vipsFault(readFault);
    }
    // A vector is drawn at the size it is fitted to, whatever it declares.
    if (loader == svgLoader) {
        return {};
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

} // namespace picturetext::vips
