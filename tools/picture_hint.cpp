#include "picture_hint.h"
#include "range_coder.h"

#include <algorithm>
#include <string>

namespace picturetext::cli {

namespace {

// Enough of a file's start for every magic below.
constexpr size_t headLength = 16;

// The bytes a picture file of each form starts with, `offset` into it.
struct Magic {
    const char* form;
    size_t offset;
    std::string_view bytes;
};

constexpr Magic magics[] = {
    {"PNG", 0, std::string_view("\x89PNG\r\n\x1a\n", 8)},
    {"JPEG", 0, std::string_view("\xFF\xD8\xFF", 3)},
    {"GIF", 0, "GIF87a"},
    {"GIF", 0, "GIF89a"},
    {"WebP", 8, "WEBP"},
    {"TIFF", 0, std::string_view("II*\0", 4)},
    {"TIFF", 0, std::string_view("MM\0*", 4)},
    {"JPEG XL", 0, std::string_view("\xFF\x0A", 2)},
    {"JPEG XL", 4, "JXL "},
    {"AVIF", 4, "ftypavif"},
    {"HEIF", 4, "ftypheic"},
    {"BMP", 0, "BM"},
    {"PNM", 0, "P1\n"},
    {"PNM", 0, "P2\n"},
    {"PNM", 0, "P3\n"},
    {"PNM", 0, "P4\n"},
    {"PNM", 0, "P5\n"},
    {"PNM", 0, "P6\n"},
    {"PAM", 0, "P7\n"},
};

} // namespace

std::string pictureHint(std::string_view input)
{
    // Some magics ("BM", "GIF89a") are printable: a picture's first bytes
    // also hold a byte that no text does (a size's zeros, a line break), and
    // a text that merely starts so, with its line end, gets no hint.
    std::string_view text = input.substr(0, input.find_last_not_of("\r\n") + 1);
    const std::string_view head = input.substr(0, headLength);
    text = text.substr(0, headLength);
    const bool textLike = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= RangeCoder::digitZero && byte <= RangeCoder::lastDigit;
    });
    if (textLike) {
        return {};
    }
    for (const Magic& magic : magics) {
        if (head.size() >= magic.offset + magic.bytes.size() &&
            head.substr(magic.offset, magic.bytes.size()) == magic.bytes) {
            return std::string("; it looks like a ") + magic.form +
                   " picture, which 'picturetext encode' reads";
        }
    }
    return {};
}

} // namespace picturetext::cli
