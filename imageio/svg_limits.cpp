// What an SVG is held to before libvips draws it through librsvg, read from
// the XML as the renderer reads it (entities and character references
// expanded):
// - every picture it embeds as a data URL is held to the budget of a picture
//   of its own, as the renderer decodes each one whole whatever size it is
//   drawn at;
// - its text: the renderer lays out a run of text (the characters between
//   two tags) in time that grows with the square of its length, each time
//   it measures the drawing, so that 8,000 characters in one run took 6.6 s
//   here and 50,000, made by entities from a file of 500 bytes, took minutes;
// - a turbulence filter's octaves, each a pass of noise over every pixel it
//   covers, whatever the count.
// What is left, a drawing that repeats itself through references, is bounded
// by the renderer's own cap on references and by the caller's time limit.
#include "svg_limits.h"
#include "image_limits.h"
#include "vips_image.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace picturetext::vips {

namespace {

// Lines of a label or a paragraph are far shorter; a run this long is laid
// out in about 0.16 s, and the whole text's allowance in under 2 s.
constexpr long long maxTextRun = 1000;
constexpr long long maxText = 10'000;
// Chromium draws no more octaves than this (Skia clamps to it); past the
// ninth, each adds less than a step of 8-bit colour, its weight halving.
constexpr double maxOctaves = 255;
// SVGs nest in one another as embedded pictures no deeper than this.
constexpr int maxDepth = 4;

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

// What the walk over an SVG's XML finds.
struct Findings {
    std::vector<std::string> pictures; // the bytes of each data URL
    long long text = 0;                // characters of text drawn
    long long run = 0;                 // characters since the last tag
    int textDepth = -1;                // depth of the open text element, or -1
};

// Characters in UTF-8 `value`: the bytes that start one.
long long characters(std::string_view value)
{
    return std::count_if(value.begin(), value.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool named(xmlTextReader* reader, const char* name)
{
    const xmlChar* local = xmlTextReaderConstLocalName(reader);
    return local != nullptr && std::string_view(reinterpret_cast<const char*>(local)) == name;
}

std::string_view valueOf(xmlTextReader* reader)
{
    const xmlChar* value = xmlTextReaderConstValue(reader);
    return value == nullptr ? "" : reinterpret_cast<const char*>(value);
}

// Takes in the node the reader is on: its text, its tag and, for an
// element, its attributes. "" or the fault.
std::string look(xmlTextReader* reader, Findings& found)
{
    // A URL is a whole attribute (href) or within CSS's url(...), quoted
    // or not.
    const auto take = [&found](std::string_view url) {
        url.remove_prefix(std::min(url.size(), url.find_first_not_of(" \t\r\n\f\"'")));
        if (url.size() >= 5 && g_ascii_strncasecmp(url.data(), "data:", 5) == 0) {
            found.pictures.push_back(dataUrlBytes(url.substr(5)));
        }
    };
    const auto urls = [&take](std::string_view text) {
        take(text);
        for (size_t at = 0; at + 4 <= text.size(); ++at) {
            if (g_ascii_strncasecmp(text.data() + at, "url(", 4) == 0) {
                take(text.substr(at + 4));
            }
        }
    };
    const int depth = xmlTextReaderDepth(reader);
    switch (xmlTextReaderNodeType(reader)) {
    case XML_READER_TYPE_ELEMENT:
        found.run = 0;
        if (found.textDepth < 0 && named(reader, "text") &&
            xmlTextReaderIsEmptyElement(reader) == 0) {
            found.textDepth = depth;
        }
        if (named(reader, "feTurbulence")) {
            const xmlChar* octaves = xmlTextReaderGetAttribute(reader, BAD_CAST "numOctaves");
            const double count = octaves == nullptr
                                     ? 0
                                     : std::strtod(reinterpret_cast<const char*>(octaves), nullptr);
            xmlFree(const_cast<xmlChar*>(octaves));
            if (!(count <= maxOctaves)) {
                return format("%sa turbulence of %.0f octaves is more than the %.0f allowed",
                              readFault, count, maxOctaves);
            }
        }
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
            urls(valueOf(reader));
        }
        return {};
    case XML_READER_TYPE_END_ELEMENT:
        found.run = 0;
        if (depth == found.textDepth) {
            found.textDepth = -1;
        }
        return {};
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        urls(valueOf(reader));
        if (found.textDepth >= 0) {
            const long long count = characters(valueOf(reader));
            found.run += count;
            found.text += count;
            if (found.run > maxTextRun) {
                return format("%sa run of %lld characters of text is more than the %lld allowed",
                              readFault, found.run, maxTextRun);
            }
            if (found.text > maxText) {
                return format("%s%lld characters of text is more than the %lld allowed", readFault,
                              found.text, maxText);
            }
        }
        return {};
    default:
        urls(valueOf(reader));
        return {};
    }
}

// Walks the whole XML of `svg`. A file that is not well-formed XML is a
// fault, as it is to the renderer. "" or the fault.
std::string walk(std::string_view svg, Findings& found)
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
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        if (std::string fault = look(reader.get(), found); !fault.empty()) {
            return fault;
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

} // namespace

std::string svgFault(std::string_view svg, int depth)
{
    Findings found;
    if (std::string fault = walk(svg, found); !fault.empty()) {
        return fault;
    }
    for (const std::string& picture : found.pictures) {
        if (depth == maxDepth) {
            return format("%san SVG nests pictures more than %d deep", readFault, maxDepth);
        }
        const char* loader = vips_foreign_find_load_source(sourceOf(picture).get());
        if (loader == nullptr) {
            return format("%san embedded picture is in no known format", readFault);
        }
        Image header;
        if (std::string fault = checkedHeader(picture, loader, depth + 1, header); !fault.empty()) {
            return fault.insert(sizeof readFault - 1, "an embedded picture: ");
        }
    }
    return {};
}

} // namespace picturetext::vips
