/*
 * Builds a picture's data URL and, unless the bare URL is wanted, has the library wrap it as a
 * placeholder. A fault in writing the URL is returned by renderPlaceholder but handed to failOn by
 * dataUrlOnRequest. Nothing is printed here.
 */
#include "render.h"
#include "faults.h"
#include "picturetext/picturetext.h"

namespace picturetext::cli {

std::string renderPlaceholder(const PictureStore& picture, bool clear, const Arguments& arguments,
                              std::string& out)
{
    std::string url;
    if (std::string fault = writeDataUrl(picture, clear, url); !fault.empty()) {
        return fault;
    }
    if (arguments.drawing == Drawing::dataUrl && !arguments.soft) {
        out = url + "\n";
        return {};
    }
    // A soft data URL also gets here, since the early return takes only the plain one, and falls
    // to the URL form.
    const int form = arguments.drawing == Drawing::svg   ? PICTURETEXT_PLACEHOLDER_SVG
                     : arguments.drawing == Drawing::css ? PICTURETEXT_PLACEHOLDER_CSS
                                                         : PICTURETEXT_PLACEHOLDER_URL;
    const int width = arguments.width != 0 ? arguments.width : PICTURETEXT_WIDTH;
    const int height = arguments.height != 0 ? arguments.height : PICTURETEXT_HEIGHT;
    const auto write = [&](char* buffer, size_t capacity) {
        return picturetext_placeholder(url.data(), url.size(), form, width, height, arguments.soft,
                                       arguments.transparent, buffer, capacity);
    };
    // The first call has no buffer and serves only for the length; the second must pass the same
    // arguments, and its extra byte is the string's own terminator.
    out.assign(write(nullptr, 0), '\0');
    write(out.data(), out.size() + 1);
    out += "\n";
    return {};
}

std::string dataUrlOnRequest(const PictureStore& picture, bool clear, const Arguments& arguments)
{
    std::string url;
    if (arguments.dataUrl) {
        failOn(writeDataUrl(picture, clear, url));
    }
    return url;
}

} // namespace picturetext::cli
