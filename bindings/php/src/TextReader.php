<?php

declare(strict_types=1);

namespace PictureText;

/**
 * What text an input holds, by the rule every reader of texts applies: the
 * input less one line end (LF, or CRLF as Windows writes it) when that is a
 * text; else, when the input is C string literals with only white space
 * around and between them, as `picturetext encode --cxx` writes them, their
 * contents when those are a text. Otherwise the fault is that of the input
 * less its line end. The safe form is read by its looks, before either.
 */
final class TextReader
{
    private const MAX_OCTAL_DIGITS = 3;

    /**
     * The colours of the text an input holds and whether it declares black
     * clear. Told nothing, a text that looks safe is read as the safe form,
     * for the encoder writes no plain text that does.
     * @return array{int[], bool}
     */
    public static function read(string $input, Form $form): array
    {
        $plain = str_ends_with($input, "\r\n") ? substr($input, 0, -2)
            : (str_ends_with($input, "\n") ? substr($input, 0, -1) : $input);
        $contents = self::literalContents($input);
        if ($form === Form::Plain) {
            try {
                return [Decoder::pixels($plain), false];
            } catch (TextException $fault) {
                if ($contents !== null) {
                    try {
                        return [Decoder::pixels($contents), false];
                    } catch (TextException) {
                        // The fault of the input as it stands is the one to report.
                    }
                }
                throw $fault;
            }
        }
        if (SafeForm::looksSafe($plain)) {
            return self::safeReading($plain);
        }
        if ($form === Form::Auto) {
            try {
                return [Decoder::pixels($plain), false];
            } catch (TextException) {
                // Literals may hold a text yet.
            }
        }
        if ($contents !== null && SafeForm::looksSafe($contents)) {
            return self::safeReading($contents);
        }
        if ($form === Form::Safe) {
            throw SafeForm::notSafe($plain);
        }
        return self::read($input, Form::Plain);
    }

    /** @return array{int[], bool} */
    private static function safeReading(string $safe): array
    {
        [$plain, $clear] = SafeForm::plainOf($safe);
        return [Decoder::pixels($plain), $clear];
    }

    /** The contents of one or more literals with only white space around and between them. */
    private static function literalContents(string $source): ?string
    {
        $contents = null;
        $i = 0;
        $length = strlen($source);
        while (true) {
            $i += strspn($source, " \t\n\r", $i);
            if ($i === $length) {
                return $contents;
            }
            if ($source[$i] !== '"') {
                return null;
            }
            $literal = self::literalAt($source, $i);
            if ($literal === null) {
                return null;
            }
            $contents .= $literal;
        }
    }

    /** One literal from its opening quote at $source[$i], $i left past it; null when it is none. */
    private static function literalAt(string $source, int &$i): ?string
    {
        $contents = '';
        $length = strlen($source);
        for ($i++; $i < $length; $i++) {
            $c = $source[$i];
            if ($c === '"') {
                $i++;
                return $contents;
            }
            if ($c === "\n") {
                return null;
            }
            if ($c === '\\') {
                if (++$i === $length) {
                    return null;
                }
                $c = $source[$i];
                $digits = strspn($source, '01234567', $i, self::MAX_OCTAL_DIGITS);
                if ($digits > 0) {
                    $value = octdec(substr($source, $i, $digits));
                    $i += $digits - 1;
                    if ($value > 0xFF) {
                        return null;
                    }
                    $c = chr($value);
                } elseif (!str_contains('"\\\'?', $c)) {
                    return null;
                }
            }
            $contents .= $c;
        }
        return null;
    }
}
