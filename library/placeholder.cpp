// Placeholders for a page: the picture's image drawn by markup the page
// carries itself (an SVG, or a CSS declaration that paints one), so that
// it shows with no script. Every front end wraps its image in these words.
#include "picturetext/picturetext.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// One picture pixel of blur: the shapes stay, the blocks go.
constexpr char softFilter[] =
    "<filter id='s' x='0' y='0' width='1' height='1' color-interpolation-filters='sRGB'>"
    "<feGaussianBlur stdDeviation='1'/>";
// The blur draws transparency in at the picture's edges; an opaque picture
// keeps its edges opaque, its colour there taken from inside alone.
constexpr char opaqueEdges[] =
    "<feComponentTransfer><feFuncA type='discrete' tableValues='1 1'/></feComponentTransfer>";

// A data URL's characters need no escaping in an attribute in single quotes,
// in a CSS url() or in a data URL of their own; anything else is refused
// rather than escaped, so that no caller's markup can break out of ours.
bool plainUrl(std::string_view url)
{
    return !url.empty() && std::all_of(url.begin(), url.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("+/=:;,.-_").find(c) != std::string_view::npos;
    });
}

// A whole number in decimal. (std::to_string would bring a template's static
// table, which the shared library would then export beside its C functions.)
std::string decimal(int n)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", n);
    return {digits, static_cast<size_t>(length)};
}

std::string svgOf(std::string_view url, int width, int height, bool soft, bool transparent)
{
    const std::string side = decimal(PICTURETEXT_WIDTH);
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + decimal(width) +
                      "' height='" + decimal(height) + "' viewBox='0 0 " + side + " " +
                      decimal(PICTURETEXT_HEIGHT) + "' preserveAspectRatio='none'>";
    if (soft) {
        svg += std::string(softFilter) + (transparent ? "" : opaqueEdges) + "</filter>";
    }
    svg += "<image width='" + side + "' height='" + decimal(PICTURETEXT_HEIGHT) + "' " +
           (soft ? "filter='url(#s)'" : "style='image-rendering:pixelated'") + " href='" +
           std::string(url) + "'/></svg>";
    return svg;
}

// An SVG as a data URL in a CSS string: only what a URL or the string
// cannot hold is escaped, which is far shorter than base64.
std::string svgDataUrl(const std::string& svg)
{
    std::string url = "data:image/svg+xml,";
    for (const char c : svg) {
        switch (c) {
        case '<':
            url += "%3C";
            break;
        case '>':
            url += "%3E";
            break;
        case '#':
            url += "%23";
            break;
        case '%':
            url += "%25";
            break;
        default:
            url += c;
        }
    }
    return url;
}

} // namespace

extern "C" size_t picturetext_placeholder(const char* image_url, size_t url_length, int form,
                                          int width, int height, int soft, int transparent,
                                          char* out, size_t capacity)
{
    if (image_url == nullptr || !plainUrl({image_url, url_length}) || width < 1 || height < 1 ||
        form < PICTURETEXT_PLACEHOLDER_SVG || form > PICTURETEXT_PLACEHOLDER_URL) {
        return 0;
    }
    // A placeholder is some hundreds of bytes; memory short even of that is
    // a 0, like a bad argument, and never an exception through C.
    try {
        const std::string svg =
            svgOf({image_url, url_length}, width, height, soft != 0, transparent != 0);
        std::string placeholder = svg;
        if (form == PICTURETEXT_PLACEHOLDER_URL) {
            placeholder = svgDataUrl(svg);
        } else if (form == PICTURETEXT_PLACEHOLDER_CSS) {
            placeholder = "aspect-ratio:" + decimal(width) + "/" + decimal(height) +
                          ";background:url(\"" + svgDataUrl(svg) + "\") 0 0/100% 100% no-repeat";
        }
        if (capacity != 0 && out != nullptr) {
            const size_t written = std::min(placeholder.size(), capacity - 1);
            std::copy_n(placeholder.begin(), written, out);
            out[written] = '\0';
        }
        return placeholder.size();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return 0;
}
