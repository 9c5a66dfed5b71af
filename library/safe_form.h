// The safe form: the same code stream spelt in 88 characters that need no
// escaping in an HTML attribute, a JSON string, a source literal of either
// quote, a CSS string or a single-quoted shell word, with one bit beside it
// (black pixels are clear) and a two-character check after it.
//
// A plain text of n characters is a base-96 number N. The safe form writes
// V = 2N + f in base 88 with exactly m digits, m the least with
// 88^m >= 2 * 96^n, then two check characters. m grows by at least one with
// each n, so the length alone tells a reader n.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace picturetext::SafeForm {

inline constexpr int base = 88;
// The printable ASCII characters but " & ' < > \, in ascending order; a
// character's index is its digit.
inline constexpr std::string_view alphabet =
    "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
static_assert(alphabet.size() == base);
// The largest prime below 88^2, so that the check's sum fits two digits and
// no single change nor swap of neighbours leaves it unmoved.
inline constexpr int checkModulus = 7741;
inline constexpr size_t checkLength = 2;

bool inAlphabet(char c);

// The safe form's length for a plain text of `plainLength` (>= 1) characters.
size_t safeLength(size_t plainLength);
// The plain length a safe length stands for; nothing when it stands for none.
std::optional<size_t> plainLength(size_t safeLength);

// Whether a text is to be read as the safe form: its length is a safe length
// and every character is in the alphabet.
bool looksSafe(std::string_view text);

// A plain text of the same picture with a character outside the alphabet,
// so that no reader takes it for the safe form: the text itself when it has
// one. The last digits are the coder's final `low`, and any value from there
// up to the top of its interval (at least 96^3 above) decodes the same.
std::string unmistakable(std::string text);

// The safe form of a plain text, whose characters are digits 0x20 ... 0x7F.
std::string safeOf(std::string_view plain, bool clear);

enum class Fault {
    none,
    badCheck,   // `where`: offset of the check's first character
    outOfRange, // `where`: the plain length, whose texts all lie below the value
};

struct Read {
    Fault fault = Fault::none;
    size_t where = 0;
    std::string plain;
    bool clear = false;
};

// The plain text and the declaration a text that looksSafe spells.
Read plainOf(std::string_view safe);

} // namespace picturetext::SafeForm
