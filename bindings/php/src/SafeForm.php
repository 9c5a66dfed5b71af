<?php

declare(strict_types=1);

namespace PictureText;

/**
 * The safe form spells a plain text's number N, with the declaration f (1:
 * black pixels are clear), as V = 2N + f in m base-88 digits, m the least
 * with 88^m >= 2 * 96^n, then two check characters. Its alphabet needs no
 * escaping in markup, JSON, source literals or a single-quoted shell word.
 * docs/format.md, "The safe form", is its authority.
 */
final class SafeForm
{
    private const ALPHABET = '!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~';
    private const BASE = 88;
    private const PLAIN_BASE = 96;
    private const DIGIT_ZERO = 0x20;
    // The largest prime below 88^2: the check's sum fits two digits, and no
    // change of one character nor swap of neighbours leaves it unmoved.
    private const CHECK_MODULUS = 7741;
    private const CHECK_LENGTH = 2;

    /**
     * The safe form's length for a plain text of n >= 1 characters. The
     * quotient is never within 1e-6 of a whole number for any n a text can
     * have, so a float gives the exact ceiling.
     */
    private static function safeLength(int $n): int
    {
        return (int) ceil((log(2) + $n * log(self::PLAIN_BASE)) / log(self::BASE)) + self::CHECK_LENGTH;
    }

    /** The plain length a safe length stands for, 0 for none. */
    private static function plainLength(int $length): int
    {
        if ($length <= self::CHECK_LENGTH) {
            return 0;
        }
        $around = (int) (($length - self::CHECK_LENGTH) * log(self::BASE) / log(self::PLAIN_BASE));
        for ($n = max(1, $around - 1); $n <= $around + 1; $n++) {
            if (self::safeLength($n) === $length) {
                return $n;
            }
        }
        return 0;
    }

    public static function looksSafe(string $text): bool
    {
        return self::plainLength(strlen($text)) > 0 && strspn($text, self::ALPHABET) === strlen($text);
    }

    // A long number is held in limbs of four digits, most significant
    // first: 96^4 times 88^4 still fits 64 bits, and a quarter as many limbs
    // as digits makes the conversion, quadratic, sixteen times quicker.
    private const LIMB_DIGITS = 4;
    private const SAFE_LIMB = self::BASE ** 4;
    private const PLAIN_LIMB = self::PLAIN_BASE ** 4;

    /**
     * Base-88 digits as limbs of four; the first takes what is left over,
     * so that the others are whole.
     * @param int[] $digits
     * @return int[]
     */
    private static function limbsOf(array $digits): array
    {
        $first = count($digits) % self::LIMB_DIGITS ?: self::LIMB_DIGITS;
        $groups = array_merge([array_slice($digits, 0, $first)],
            array_chunk(array_slice($digits, $first), self::LIMB_DIGITS));
        return array_map(fn (array $group): int => array_reduce($group,
            fn (int $limb, int $digit): int => $limb * self::BASE + $digit, 0), $groups);
    }

    /**
     * Divides a number held in limbs of $limbBase by $d in place and gives
     * the remainder.
     * @param int[] $limbs
     */
    private static function divide(array &$limbs, int $d, int $limbBase): int
    {
        $remainder = 0;
        foreach ($limbs as &$limb) {
            $value = $remainder * $limbBase + $limb;
            $limb = intdiv($value, $d);
            $remainder = $value % $d;
        }
        return $remainder;
    }

    /**
     * The plain text and the declaration a text that looks safe spells, or
     * the safe form's own fault.
     * @return array{string, bool}
     */
    public static function plainOf(string $safe): array
    {
        $m = strlen($safe) - self::CHECK_LENGTH;
        $digits = [];
        $sum = 0;
        for ($i = 0; $i < $m; $i++) {
            $digits[] = strpos(self::ALPHABET, $safe[$i]);
            // Weights wrap before they reach the prime: 2 ... 7740, then 2 again.
            $sum = ($sum + ($i % (self::CHECK_MODULUS - 2) + 2) * $digits[$i]) % self::CHECK_MODULUS;
        }
        $check = strpos(self::ALPHABET, $safe[$m]) + self::BASE * strpos(self::ALPHABET, $safe[$m + 1]);
        if ($check >= self::CHECK_MODULUS || ($sum + $check) % self::CHECK_MODULUS !== 0) {
            throw new TextException('bad_check', $m, sprintf(
                'safe text: the check at offset %d does not match: a character is wrong, missing or out of place', $m));
        }
        // V mod 2 is its last digit's, 88 being even; N = V div 2.
        $clear = $digits[$m - 1] % 2 === 1;
        $value = self::limbsOf($digits);
        self::divide($value, 2, self::SAFE_LIMB);
        $n = self::plainLength(strlen($safe));
        $plain = str_repeat(' ', $n);
        $beyond = false; // a digit beyond the $n there are
        for ($end = $n; $end > 0; $end -= self::LIMB_DIGITS) {
            $remainder = self::divide($value, self::PLAIN_LIMB, self::SAFE_LIMB);
            for ($i = $end - 1; $i >= $end - self::LIMB_DIGITS; $i--, $remainder = intdiv($remainder, self::PLAIN_BASE)) {
                $digit = $remainder % self::PLAIN_BASE;
                if ($i >= 0) {
                    $plain[$i] = chr($digit + self::DIGIT_ZERO);
                } else {
                    $beyond = $beyond || $digit !== 0;
                }
            }
        }
        if ($beyond || array_filter($value)) {
            throw new TextException('too_large', $n, sprintf(
                'safe text: spells a number beyond every text of %d characters', $n));
        }
        return [$plain, $clear];
    }

    /** Why a text told to be safe is not: its first character outside the alphabet, else its length. */
    public static function notSafe(string $text): TextException
    {
        $i = strspn($text, self::ALPHABET);
        if ($i < strlen($text)) {
            return new TextException('not_safe', $i, sprintf(
                'safe text: character 0x%02X at offset %d is not in the safe form', ord($text[$i]), $i));
        }
        return new TextException('not_safe', $i, sprintf('safe text: no safe text has %d characters', $i));
    }
}
