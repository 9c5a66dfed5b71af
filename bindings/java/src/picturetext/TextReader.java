package picturetext;

import java.io.ByteArrayOutputStream;
import java.util.Arrays;

/**
 * What text an input holds, by the rule every reader of texts applies: the
 * input less one line end (LF, or CRLF as Windows writes it) when that is a
 * text; else, when the input is C string literals with only white space
 * around and between them, as {@code picturetext encode --cxx} writes them,
 * their contents when those are a text. Otherwise the fault is that of the
 * input less its line end. The safe form is read by its looks, before either.
 */
final class TextReader {
    private static final int MAX_OCTAL_DIGITS = 3;

    private TextReader() {}

    /** The colours of a text and whether it declares black clear. */
    static final class Reading {
        final int[] colours;
        final boolean clear;

        Reading(int[] colours, boolean clear) {
            this.colours = colours;
            this.clear = clear;
        }
    }

    /**
     * What the input holds. Told nothing, a text that looks safe is read as
     * the safe form, for the encoder writes no plain text that does.
     */
    static Reading read(byte[] input, Form form) throws TextException {
        int length = input.length;
        if (length >= 2 && input[length - 2] == '\r' && input[length - 1] == '\n') {
            length -= 2;
        } else if (length >= 1 && input[length - 1] == '\n') {
            length -= 1;
        }
        byte[] plain = Arrays.copyOf(input, length);
        byte[] contents = literalContents(input);
        if (form == Form.PLAIN) {
            try {
                return new Reading(Decoder.pixels(plain), false);
            } catch (TextException fault) {
                if (contents != null) {
                    try {
                        return new Reading(Decoder.pixels(contents), false);
                    } catch (TextException ignored) {
                        // The fault of the input as it stands is the one to report.
                    }
                }
                throw fault;
            }
        }
        if (SafeForm.looksSafe(plain)) {
            return safeReading(plain);
        }
        if (form == Form.AUTO) {
            try {
                return new Reading(Decoder.pixels(plain), false);
            } catch (TextException notPlain) {
                // Literals may hold a text yet.
            }
        }
        if (contents != null && SafeForm.looksSafe(contents)) {
            return safeReading(contents);
        }
        if (form == Form.SAFE) {
            throw SafeForm.notSafe(plain);
        }
        return read(input, Form.PLAIN);
    }

    private static Reading safeReading(byte[] safe) throws TextException {
        SafeForm.Spelt spelt = SafeForm.plainOf(safe);
        return new Reading(Decoder.pixels(spelt.plain), spelt.clear);
    }

    private static boolean isSpace(int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    private static boolean isOctal(int c) {
        return c >= '0' && c <= '7';
    }

    /** The contents of one or more literals with only white space around and between them. */
    private static byte[] literalContents(byte[] source) {
        ByteArrayOutputStream contents = new ByteArrayOutputStream();
        boolean found = false;
        int i = 0;
        while (true) {
            while (i < source.length && isSpace(source[i])) {
                i++;
            }
            if (i == source.length) {
                return found ? contents.toByteArray() : null;
            }
            if (source[i] != '"') {
                return null;
            }
            i = literalAt(source, i, contents);
            if (i < 0) {
                return null;
            }
            found = true;
        }
    }

    /** One literal from its opening quote at source[i] into contents: the index past it, or -1. */
    private static int literalAt(byte[] source, int i, ByteArrayOutputStream contents) {
        for (i++; i < source.length; i++) {
            int c = source[i];
            if (c == '"') {
                return i + 1;
            }
            if (c == '\n') {
                return -1;
            }
            if (c == '\\') {
                if (++i == source.length) {
                    return -1;
                }
                c = source[i];
                if (isOctal(c)) {
                    int value = 0;
                    for (int digits = 0;
                            digits < MAX_OCTAL_DIGITS && i < source.length && isOctal(source[i]);
                            digits++, i++) {
                        value = value * 8 + source[i] - '0';
                    }
                    i--;
                    if (value > 0xFF) {
                        return -1;
                    }
                    c = value;
                } else if ("\"\\'?".indexOf(c) < 0) {
                    return -1;
                }
            }
            contents.write(c);
        }
        return -1;
    }
}
