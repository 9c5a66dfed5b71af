/*
 * Turns arbitrary bytes into JSON text. validUtf8 judges the string as a whole, and that one
 * answer decides whether jsonString copies bytes from 0x80 up or escapes each of them.
 * jsonNamedBytes repeats the same test to add its flag, so the flag and the escaping agree.
 */
#include "json_string.h"

#include <cstddef>
#include <cstdio>

namespace picturetext::cli {

bool validUtf8(std::string_view bytes)
{
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte says how many follow, and the range the second may
        // take rules out overlong forms, surrogates and values past U+10FFFF.
        size_t more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            // E0 A0 80 is U+0800, the first value that needs three bytes, and ED 9F BF is U+D7FF,
            // the last before the surrogates.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The last byte of the sequence must exist before it is read: a final C3 has more = 1 but
        // only 1 byte left, itself included.
        if (bytes.size() - i <= more) {
            return false;
        }
        if (at(i + 1) < low || at(i + 1) > high) {
            return false;
        }
        for (size_t k = 2; k <= more; ++k) {
            if (at(i + k) < 0x80 || at(i + k) > 0xBF) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}

std::string jsonString(std::string_view bytes)
{
    const bool asBytes = !validUtf8(bytes);
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F || (asBytes && byte >= 0x80)) {
            // An escape is six characters and a NUL, so it fits.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNamedBytes(std::string_view name, std::string_view bytes)
{
    std::string field = "\"";
    // The name goes in unescaped, so it must be text that needs no escaping in JSON.
    field.append(name).append("\":").append(jsonString(bytes));
    if (!validUtf8(bytes)) {
        field.append(",\"").append(name).append("_bytes\":true");
    }
    return field;
}

} // namespace picturetext::cli
