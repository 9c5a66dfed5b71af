/*
 * Reads a colour by trying the three words first, matched exactly and in lower case, then taking
 * the rest as hex digits of either case. One leading # is dropped before the length is checked, so
 * ## followed by digits is refused.
 */
#include "colour_spelling.h"

#include "picturetext/picturetext.h"

namespace picturetext {

namespace {

constexpr long black = 0x000000;
constexpr long white = 0xFFFFFF;

int hexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

} // namespace

std::optional<long> colourSpelt(std::string_view spelling)
{
    if (spelling == "auto") {
        return PICTURETEXT_BACKGROUND_AUTO;
    }
    if (spelling == "black") {
        return black;
    }
    if (spelling == "white") {
        return white;
    }
    if (spelling.starts_with('#')) {
        spelling.remove_prefix(1);
    }
    // rgb stands for rrggbb, each digit doubled.
    constexpr size_t longForm = 6;
    constexpr size_t shortForm = 3;
    const size_t perChannel = spelling.size() == longForm ? 2 : 1;
    if (spelling.size() != longForm && spelling.size() != shortForm) {
        return std::nullopt;
    }
    long colour = 0;
    for (const char c : spelling) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones up four bits. With f80, doubling gives 0xFF, then
        // 0xFF88, then 0xFF8800.
        colour = colour << 4 | digit;
        if (perChannel == 1) {
            colour = colour << 4 | digit;
        }
    }
    return colour;
}

} // namespace picturetext
