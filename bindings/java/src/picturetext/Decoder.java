package picturetext;

import java.util.Arrays;
import java.util.Locale;

/**
 * Decodes a text as it stands into colours 0xBBGGRR.
 *
 * <p>A text is one long number in base 96, one digit per character: 0x20 is
 * digit 0, 0x7F (DEL) digit 95. A binary range decoder turns the digits into
 * yes/no decisions, each under a probability p / 32768 that it is 0, and a
 * candidate-colour model turns the decisions into pixels: for every pixel, in
 * row-major order, it asks of each slot in turn (the pixel before, the pixel
 * above, black, then every colour read so far) "is it this one?", each slot
 * under its own adaptive probability. A pixel that rejects every slot
 * escapes: its colour follows as 24 even decisions and becomes a new slot.
 * docs/format.md gives every constant and its reason.
 */
final class Decoder {
    private static final int BASE = 96;
    private static final int DIGIT_ZERO = 0x20;
    private static final int LAST_DIGIT = DIGIT_ZERO + BASE - 1;
    // Range is widened by a digit as soon as it falls below 96^3; it starts
    // at 95 * 96^3, just below a window of four digits.
    private static final int THRESHOLD = BASE * BASE * BASE;
    private static final int INITIAL_RANGE = 95 * THRESHOLD;
    private static final int PROBABILITY_BITS = 15;
    private static final int PROBABILITY_SCALE = 1 << PROBABILITY_BITS;
    private static final int EVEN_PROBABILITY = PROBABILITY_SCALE / 2;
    private static final int PRIMING_LENGTH = 4;
    static final int SIDE = 32;
    static final int PIXEL_COUNT = SIDE * SIDE;
    private static final int FIXED_SLOTS = 3;
    private static final int MAX_SLOTS = 96;
    private static final int COLOUR_BITS = 24;
    private static final int ADAPTATION_SHIFT = 4;

    private final byte[] text;
    private int cursor;
    private int code;
    private int range = INITIAL_RANGE;
    private boolean shortText;

    private Decoder(byte[] text) {
        this.text = text;
    }

    private void shiftIn() {
        int digit = 0;
        if (cursor == text.length) {
            shortText = true;
        } else {
            digit = text[cursor++] - DIGIT_ZERO;
        }
        // The remainder matters only for a malformed text: it keeps code
        // within four digits whatever the digits are.
        code = code % THRESHOLD * BASE + digit;
    }

    private boolean bit(int p) {
        int split = (range >> PROBABILITY_BITS) * p;
        boolean one = code >= split;
        if (one) {
            code -= split;
            range -= split;
        } else {
            range = split;
        }
        while (range < THRESHOLD) {
            range *= BASE;
            shiftIn();
        }
        return one;
    }

    static int[] pixels(byte[] text) throws TextException {
        if (text.length == 0) {
            throw new TextException("empty_text", 0, "text is empty");
        }
        for (int i = 0; i < text.length; i++) {
            int c = text[i] & 0xFF;
            if (c < DIGIT_ZERO || c > LAST_DIGIT) {
                throw new TextException("bad_character", i, String.format(Locale.ROOT,
                        "text: character 0x%02X at offset %d is not a digit (0x20 to 0x7F)", c, i));
            }
        }
        return new Decoder(text).decode();
    }

    private int[] decode() throws TextException {
        for (int i = 0; i < PRIMING_LENGTH; i++) {
            shiftIn();
        }
        int[] picture = new int[PIXEL_COUNT];
        int[] slots = new int[MAX_SLOTS];
        int slotCount = FIXED_SLOTS;
        int[] probability = new int[MAX_SLOTS];
        Arrays.fill(probability, EVEN_PROBABILITY);
        // Digits read as 0 past the end make the rest meaningless, so
        // running out is reported before anything it led to.
        for (int i = 0; i < PIXEL_COUNT && !shortText; i++) {
            slots[0] = i > 0 ? picture[i - 1] : 0;
            slots[1] = i >= SIDE ? picture[i - SIDE] : 0;
            int k = 0;
            for (; k < slotCount; k++) {
                int p = probability[k];
                boolean accepted = bit(p);
                probability[k] = accepted ? p - (p >> ADAPTATION_SHIFT)
                                          : p + ((PROBABILITY_SCALE - p) >> ADAPTATION_SHIFT);
                if (accepted) {
                    break;
                }
            }
            if (k == slotCount) {
                if (slotCount == MAX_SLOTS) {
                    if (shortText) {
                        break;
                    }
                    throw new TextException("too_many_slots", i, String.format(Locale.ROOT,
                            "text: pixel %d needs a colour slot beyond the %d there are", i, MAX_SLOTS));
                }
                int colour = 0;
                for (int b = 0; b < COLOUR_BITS; b++) {
                    colour = 2 * colour + (bit(EVEN_PROBABILITY) ? 1 : 0);
                }
                slots[slotCount++] = colour;
            }
            picture[i] = slots[k];
        }
        if (shortText) {
            throw new TextException("too_short", text.length, String.format(Locale.ROOT,
                    "text: ends after %d characters, before the last pixel", text.length));
        }
        int left = text.length - cursor;
        if (left > 0) {
            throw new TextException("left_over", cursor, String.format(Locale.ROOT,
                    "text: %d character%s left over after the last pixel, from offset %d",
                    left, left == 1 ? "" : "s", cursor));
        }
        return picture;
    }
}
