// PPM, binary (P6) and plain (P3), with maxval 255.
#include "forms.h"

#include <algorithm>
#include <string>

namespace {

using PictureModel::colourOf;
using PictureModel::pictureHeight;
using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// Compares against six fixed characters, so the locale plays no part, as it would in std::isspace.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

struct PpmReader {
    std::string_view bytes;
    size_t offset = 0;

    // Stops at the first byte that is neither whitespace nor part of a # comment, or at the end. A
    // comment's newline is left for the next pass, which skips it as whitespace.
    void skipSpaceAndComments()
    {
        while (offset < bytes.size()) {
            if (bytes[offset] == '#') {
                while (offset < bytes.size() && bytes[offset] != '\n') {
                    ++offset;
                }
            } else if (isSpace(bytes[offset])) {
                ++offset;
            } else {
                return;
            }
        }
    }

    // A decimal number, or -1 where there is none; anything above
    // 99,999 reads as 99,999, which every check below refuses.
    long number()
    {
        skipSpaceAndComments();
        const size_t start = offset;
        long value = 0;
        while (offset < bytes.size() && isDigit(bytes[offset])) {
            // Capping at each digit keeps the sum in range however long the run of digits: 99,999
            // * 10 + 9 is 999,999, which fits even a 32-bit long.
            value = std::min(value * 10 + (bytes[offset] - '0'), 99'999L);
            ++offset;
        }
        return offset == start ? -1 : value;
    }
};

} // namespace

std::string readPpm(std::string_view bytes, Picture& picture)
{
    PpmReader reader{bytes};
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '3' && bytes[1] != '6')) {
        return "PPM: not a P3 or P6 file";
    }
    const bool plain = bytes[1] == '3';
    reader.offset = 2;
    // A failed read does not move past the bad byte, so the reads after it fail at the same place
    // and one check serves all three. In "P6 32 x 255" height and maxval both give -1 and the
    // offset stays 6, at the x.
    const long width = reader.number();
    const long height = reader.number();
    const long maxval = reader.number();
    if (width < 0 || height < 0 || maxval < 0) {
        return format("PPM: header is incomplete or malformed at offset %d", int(reader.offset));
    }
    if (width != pictureWidth || height != pictureHeight) {
        return "PPM: " + dimensionsFault(width, height);
    }
    if (maxval != maxChannel) {
        return format("PPM: maxval is %ld, only %d is supported", maxval, maxChannel);
    }
    int32_t channels[channelCount];
    if (plain) {
        // Pixels are stored as they are read, so a fault at pixel 5 leaves pixels 0 to 4 already
        // replaced in the caller's picture.
        for (int32_t i = 0; i < pixelCount; ++i) {
            for (int32_t& channel : channels) {
                const long value = reader.number();
                if (value < 0) {
                    return format("PPM: pixel %d is missing or malformed (offset %d)", i,
                                  int(reader.offset));
                }
                if (value > maxChannel) {
                    return format("PPM: pixel %d has value %ld, above the maxval %d", i, value,
                                  maxChannel);
                }
                channel = int32_t(value);
            }
            picture.pixels[i] = colourOf(channels[0], channels[1], channels[2]);
        }
        // Lets a plain file end in whitespace or comments; in the binary form even one extra
        // newline counts as an unexpected byte.
        reader.skipSpaceAndComments();
    } else {
        // One whitespace character ends the header; the samples follow.
        if (reader.offset >= bytes.size() || !isSpace(bytes[reader.offset])) {
            return format("PPM: header is incomplete or malformed at offset %d",
                          int(reader.offset));
        }
        ++reader.offset;
        const size_t needed = size_t(pixelCount) * channelCount;
        // The offset is at most the size here, so the subtraction cannot wrap. Checking the whole
        // block first keeps the loop below within the bytes.
        if (bytes.size() - reader.offset < needed) {
            return format("PPM: pixel data is truncated: %d of %d bytes",
                          int(bytes.size() - reader.offset), int(needed));
        }
        for (int32_t i = 0; i < pixelCount; ++i) {
            // Read as unsigned because plain char may be signed, which would turn a sample of 200
            // into -56.
            const auto* rgb =
                reinterpret_cast<const unsigned char*>(&bytes[reader.offset + size_t(i) * 3]);
            picture.pixels[i] = colourOf(rgb[0], rgb[1], rgb[2]);
        }
        reader.offset += needed;
    }
    if (reader.offset != bytes.size()) {
        return format("PPM: %d unexpected bytes after the pixels, from offset %d",
                      int(bytes.size() - reader.offset), int(reader.offset));
    }
    return {};
}
