package picturetext;

import java.util.Locale;

/**
 * The safe form spells a plain text's number N, with the declaration f (1:
 * black pixels are clear), as V = 2N + f in m base-88 digits, m the least
 * with 88^m >= 2 * 96^n, then two check characters. Its alphabet needs no
 * escaping in markup, JSON, source literals or a single-quoted shell word.
 * docs/format.md, "The safe form", is its authority.
 */
final class SafeForm {
    private static final String ALPHABET =
            "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    private static final int BASE = 88;
    private static final int PLAIN_BASE = 96;
    private static final int DIGIT_ZERO = 0x20;
    // The largest prime below 88^2: the check's sum fits two digits, and no
    // change of one character nor swap of neighbours leaves it unmoved.
    private static final int CHECK_MODULUS = 7741;
    private static final int CHECK_LENGTH = 2;

    /** The plain text a safe text spells, and its declaration. */
    static final class Spelt {
        final byte[] plain;
        final boolean clear;

        Spelt(byte[] plain, boolean clear) {
            this.plain = plain;
            this.clear = clear;
        }
    }

    private SafeForm() {}

    private static int digit(byte c) {
        return ALPHABET.indexOf(c);
    }

    /**
     * The safe form's length for a plain text of n >= 1 characters. The
     * quotient is never within 1e-6 of a whole number for any n a text can
     * have, so a double gives the exact ceiling.
     */
    private static int safeLength(int n) {
        return (int) Math.ceil((Math.log(2) + n * Math.log(PLAIN_BASE)) / Math.log(BASE)) + CHECK_LENGTH;
    }

    /** The plain length a safe length stands for, 0 for none. */
    private static int plainLength(int length) {
        if (length <= CHECK_LENGTH) {
            return 0;
        }
        int around = (int) ((length - CHECK_LENGTH) * Math.log(BASE) / Math.log(PLAIN_BASE));
        for (int n = Math.max(1, around - 1); n <= around + 1; n++) {
            if (safeLength(n) == length) {
                return n;
            }
        }
        return 0;
    }

    static boolean looksSafe(byte[] text) {
        if (plainLength(text.length) == 0) {
            return false;
        }
        for (byte c : text) {
            if (digit(c) < 0) {
                return false;
            }
        }
        return true;
    }

    // A long number is held in limbs of four digits, most significant
    // first: 96^4 times 88^4 still fits 64 bits, and a quarter as many limbs
    // as digits makes the conversion, quadratic, sixteen times quicker.
    private static final int LIMB_DIGITS = 4;
    private static final long SAFE_LIMB = (long) BASE * BASE * BASE * BASE;
    private static final long PLAIN_LIMB = (long) PLAIN_BASE * PLAIN_BASE * PLAIN_BASE * PLAIN_BASE;

    /** Base-88 digits as limbs of four; the first takes what is left over, so that the others are whole. */
    private static long[] limbsOf(int[] digits, int count) {
        long[] limbs = new long[(count + LIMB_DIGITS - 1) / LIMB_DIGITS];
        int group = count % LIMB_DIGITS != 0 ? count % LIMB_DIGITS : LIMB_DIGITS;
        for (int i = 0, k = 0; i < count; k++, group = LIMB_DIGITS) {
            for (int end = i + group; i < end; i++) {
                limbs[k] = limbs[k] * BASE + digits[i];
            }
        }
        return limbs;
    }

    /** Divides a number held in limbs of limbBase by d in place; the remainder. */
    private static long divide(long[] limbs, long d, long limbBase) {
        long remainder = 0;
        for (int i = 0; i < limbs.length; i++) {
            long value = remainder * limbBase + limbs[i];
            limbs[i] = value / d;
            remainder = value % d;
        }
        return remainder;
    }

    /** What a text that looks safe spells, or the safe form's own fault. */
    static Spelt plainOf(byte[] safe) throws TextException {
        int m = safe.length - CHECK_LENGTH;
        int[] digits = new int[m];
        int sum = 0;
        for (int i = 0; i < m; i++) {
            digits[i] = digit(safe[i]);
            // Weights wrap before they reach the prime: 2 ... 7740, then 2 again.
            sum = (sum + (i % (CHECK_MODULUS - 2) + 2) * digits[i]) % CHECK_MODULUS;
        }
        int check = digit(safe[m]) + BASE * digit(safe[m + 1]);
        if (check >= CHECK_MODULUS || (sum + check) % CHECK_MODULUS != 0) {
            throw new TextException("bad_check", m, String.format(Locale.ROOT,
                    "safe text: the check at offset %d does not match: a character is wrong, "
                            + "missing or out of place", m));
        }
        // V mod 2 is its last digit's, 88 being even; N = V div 2.
        boolean clear = digits[m - 1] % 2 == 1;
        long[] value = limbsOf(digits, m);
        divide(value, 2, SAFE_LIMB);
        int n = plainLength(safe.length);
        byte[] plain = new byte[n];
        boolean beyond = false; // a digit beyond the n there are
        for (int end = n; end > 0; end -= LIMB_DIGITS) {
            long remainder = divide(value, PLAIN_LIMB, SAFE_LIMB);
            for (int i = end - 1; i >= end - LIMB_DIGITS; i--, remainder /= PLAIN_BASE) {
                int digit = (int) (remainder % PLAIN_BASE);
                if (i >= 0) {
                    plain[i] = (byte) (digit + DIGIT_ZERO);
                } else {
                    beyond |= digit != 0;
                }
            }
        }
        for (long limb : value) {
            beyond |= limb != 0;
        }
        if (beyond) {
            throw new TextException("too_large", n, String.format(Locale.ROOT,
                    "safe text: spells a number beyond every text of %d characters", n));
        }
        return new Spelt(plain, clear);
    }

    /** Why a text told to be safe is not: its first character outside the alphabet, else its length. */
    static TextException notSafe(byte[] text) {
        for (int i = 0; i < text.length; i++) {
            if (digit(text[i]) < 0) {
                return new TextException("not_safe", i, String.format(Locale.ROOT,
                        "safe text: character 0x%02X at offset %d is not in the safe form",
                        text[i] & 0xFF, i));
            }
        }
        return new TextException("not_safe", text.length, String.format(Locale.ROOT,
                "safe text: no safe text has %d characters", text.length));
    }
}
