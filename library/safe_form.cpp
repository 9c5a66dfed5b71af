#include "safe_form.h"

#include "picture_model.h"
#include "range_coder.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace picturetext::SafeForm {

namespace {

constexpr uint64_t plainBase = RangeCoder::base;
// A long number is held in limbs of four digits of its radix, least
// significant first: 96^4 times 88^4 still fits 64 bits, and a divisor known
// at compile time is a multiplication.
constexpr size_t limbDigits = 4;
using Limbs = std::vector<uint64_t>;

constexpr uint64_t power(uint64_t radix, size_t exponent)
{
    uint64_t result = 1;
    for (size_t i = 0; i < exponent; ++i) {
        result *= radix;
    }
    return result;
}

// value = value * factor + addend
template <uint64_t limbBase> void multiplyAdd(Limbs& value, uint64_t factor, uint64_t addend)
{
    uint64_t carry = addend;
    for (uint64_t& limb : value) {
        const uint64_t product = limb * factor + carry;
        limb = product % limbBase;
        carry = product / limbBase;
    }
    for (; carry != 0; carry /= limbBase) {
        value.push_back(carry % limbBase);
    }
}

// Digits of radix `from`, most significant first, as limbs of `to`.
template <uint64_t from, uint64_t to> Limbs limbsOf(const std::vector<uint8_t>& digits)
{
    constexpr uint64_t limbBase = power(to, limbDigits);
    Limbs value;
    // The first group takes what is left over, so that the others are whole.
    size_t group = digits.size() % limbDigits != 0 ? digits.size() % limbDigits : limbDigits;
    for (size_t i = 0; i < digits.size(); group = limbDigits) {
        uint64_t factor = 1;
        uint64_t addend = 0;
        for (size_t k = 0; k < group; ++k, ++i) {
            factor *= from;
            addend = addend * from + digits[i];
        }
        multiplyAdd<limbBase>(value, factor, addend);
    }
    return value;
}

// Exactly `count` digits of radix `radix`, most significant first; nothing
// when the value needs more.
template <uint64_t radix>
std::optional<std::vector<uint8_t>> digitsOf(const Limbs& value, size_t count)
{
    std::vector<uint8_t> digits(count, 0);
    size_t next = count;
    for (uint64_t limb : value) {
        for (size_t k = 0; k < limbDigits; ++k, limb /= radix) {
            const auto digit = static_cast<uint8_t>(limb % radix);
            if (next == 0) {
                if (digit != 0) {
                    return std::nullopt;
                }
            } else {
                digits[--next] = digit;
            }
        }
    }
    return digits;
}

// The weight of data digit i: 2, 3, ... up to checkModulus - 1, then round
// again, so that none is 0 modulo the prime, neighbours always differ, and
// none is 1, the first check digit's weight.
uint64_t weight(size_t i)
{
    return i % (checkModulus - 2) + 2;
}

uint64_t dataSum(const std::vector<uint8_t>& digits)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        sum = (sum + weight(i) * digits[i]) % checkModulus;
    }
    return sum;
}

constexpr std::array<int8_t, 128> digitTable()
{
    std::array<int8_t, 128> table{};
    for (int8_t& entry : table) {
        entry = -1;
    }
    for (size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 128> digitOfCharacter = digitTable();

int digitOf(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code < digitOfCharacter.size() ? digitOfCharacter[code] : -1;
}

// log(2 * 96^n) / log(88) is never within 1e-6 of a whole number for any n
// a text can have, far beyond a double's error, so its ceiling is exact.
double digitsNeeded(size_t plainLength)
{
    return (std::log(2.0) + double(plainLength) * std::log(double(plainBase))) /
           std::log(double(base));
}

} // namespace

bool inAlphabet(char c)
{
    return digitOf(c) >= 0;
}

size_t safeLength(size_t plainLength)
{
    return size_t(std::ceil(digitsNeeded(plainLength))) + checkLength;
}

std::optional<size_t> plainLength(size_t safeLength)
{
    if (safeLength <= checkLength) {
        return std::nullopt;
    }
    // Each plain character needs a little more than one safe digit, so the
    // plain length is within one of the estimate.
    const double estimate =
        double(safeLength - checkLength) * std::log(double(base)) / std::log(double(plainBase));
    const auto around = static_cast<size_t>(estimate);
    for (size_t n = around > 1 ? around - 1 : 1; n <= around + 1; ++n) {
        if (SafeForm::safeLength(n) == safeLength) {
            return n;
        }
    }
    return std::nullopt;
}

bool looksSafe(std::string_view text)
{
    if (!plainLength(text.size())) {
        return false;
    }
    for (const char c : text) {
        if (!inAlphabet(c)) {
            return false;
        }
    }
    return true;
}

std::string unmistakable(std::string text)
{
    bool allIn = true;
    for (const char c : text) {
        allIn = allIn && inAlphabet(c);
    }
    PictureStore picture;
    if (!allIn || PictureModel::decodeCheckedText(text.data(), text.size(), picture).fault !=
                      PictureModel::TextFault::none) {
        return text;
    }
    // A digit raised in the last two stays below the interval's top; DEL
    // and space last, for chat apps drop DEL and editors trim spaces.
    constexpr std::string_view outside = "><&\"'\\\x7f ";
    for (size_t back = 1; back <= RangeCoder::primingLength && back <= text.size(); ++back) {
        for (const char c : outside) {
            std::string trial = text;
            trial[trial.size() - back] = c;
            PictureStore tried;
            if (PictureModel::decodeCheckedText(trial.data(), trial.size(), tried).fault ==
                    PictureModel::TextFault::none &&
                tried == picture) {
                return trial;
            }
        }
    }
    return text;
}

std::string safeOf(std::string_view plain, bool clear)
{
    constexpr uint64_t limbBase = power(base, limbDigits);
    std::vector<uint8_t> plainDigits;
    plainDigits.reserve(plain.size());
    for (const char c : plain) {
        plainDigits.push_back(static_cast<uint8_t>(c - RangeCoder::digitZero));
    }
    Limbs value = limbsOf<plainBase, base>(plainDigits);
    multiplyAdd<limbBase>(value, 2, clear ? 1 : 0);
    const std::optional<std::vector<uint8_t>> digits =
        digitsOf<base>(value, safeLength(plain.size()) - checkLength);
    assert(digits);
    const uint64_t check = (checkModulus - dataSum(*digits)) % checkModulus;
    std::string safe;
    safe.reserve(digits->size() + checkLength);
    for (const uint8_t digit : *digits) {
        safe += alphabet[digit];
    }
    safe += alphabet[check % base];
    safe += alphabet[check / base];
    return safe;
}

Read plainOf(std::string_view safe)
{
    constexpr uint64_t limbBase = power(plainBase, limbDigits);
    const size_t dataLength = safe.size() - checkLength;
    std::vector<uint8_t> digits;
    digits.reserve(dataLength);
    for (const char c : safe.substr(0, dataLength)) {
        digits.push_back(static_cast<uint8_t>(digitOf(c)));
    }
    // A stored pair worth 7741 ... 7743 is no check: it fails with the rest.
    const uint64_t stored =
        digitOf(safe[dataLength]) + uint64_t(base) * digitOf(safe[dataLength + 1]);
    if ((dataSum(digits) + stored) % checkModulus != 0 || stored >= checkModulus) {
        return {Fault::badCheck, dataLength, {}, false};
    }
    Limbs value = limbsOf<base, plainBase>(digits);
    // The limb base is even, so the value's parity is its lowest limb's.
    Read read;
    read.clear = !value.empty() && value[0] % 2 != 0;
    uint64_t remainder = 0;
    for (size_t i = value.size(); i-- > 0;) {
        const uint64_t current = remainder * limbBase + value[i];
        value[i] = current / 2;
        remainder = current % 2;
    }
    const size_t length = *plainLength(safe.size());
    const std::optional<std::vector<uint8_t>> plainDigits = digitsOf<plainBase>(value, length);
    if (!plainDigits) {
        return {Fault::outOfRange, length, {}, false};
    }
    read.plain.reserve(length);
    for (const uint8_t digit : *plainDigits) {
        read.plain += static_cast<char>(digit + RangeCoder::digitZero);
    }
    return read;
}

} // namespace picturetext::SafeForm
