<?php

declare(strict_types=1);

namespace PictureText;

/**
 * Decodes a text as it stands into colours 0xBBGGRR.
 *
 * A text is one long number in base 96, one digit per character: 0x20 is
 * digit 0, 0x7F (DEL) digit 95. A binary range decoder turns the digits into
 * yes/no decisions, each under a probability p / 32768 that it is 0, and a
 * candidate-colour model turns the decisions into pixels: for every pixel, in
 * row-major order, it asks of each slot in turn (the pixel before, the pixel
 * above, black, then every colour read so far) "is it this one?", each slot
 * under its own adaptive probability. A pixel that rejects every slot
 * escapes: its colour follows as 24 even decisions and becomes a new slot.
 * docs/format.md gives every constant and its reason.
 */
final class Decoder
{
    private const BASE = 96;
    private const DIGIT_ZERO = 0x20;
    private const LAST_DIGIT = self::DIGIT_ZERO + self::BASE - 1;
    // Range is widened by a digit as soon as it falls below 96^3; it starts
    // at 95 * 96^3, just below a window of four digits.
    private const THRESHOLD = self::BASE * self::BASE * self::BASE;
    private const INITIAL_RANGE = 95 * self::THRESHOLD;
    private const PROBABILITY_BITS = 15;
    private const PROBABILITY_SCALE = 1 << self::PROBABILITY_BITS;
    private const EVEN_PROBABILITY = self::PROBABILITY_SCALE >> 1;
    private const PRIMING_LENGTH = 4;
    public const SIDE = 32;
    public const PIXEL_COUNT = self::SIDE * self::SIDE;
    private const FIXED_SLOTS = 3;
    private const MAX_SLOTS = 96;
    private const COLOUR_BITS = 24;
    private const ADAPTATION_SHIFT = 4;

    private int $cursor = 0;
    private int $code = 0;
    private int $range = self::INITIAL_RANGE;
    private bool $short = false;

    private function __construct(private readonly string $text)
    {
    }

    private function shiftIn(): void
    {
        $digit = 0;
        if ($this->cursor === strlen($this->text)) {
            $this->short = true;
        } else {
            $digit = ord($this->text[$this->cursor++]) - self::DIGIT_ZERO;
        }
        // The remainder matters only for a malformed text: it keeps code
        // within four digits whatever the digits are.
        $this->code = $this->code % self::THRESHOLD * self::BASE + $digit;
    }

    private function bit(int $p): bool
    {
        $split = ($this->range >> self::PROBABILITY_BITS) * $p;
        $one = $this->code >= $split;
        if ($one) {
            $this->code -= $split;
            $this->range -= $split;
        } else {
            $this->range = $split;
        }
        while ($this->range < self::THRESHOLD) {
            $this->range *= self::BASE;
            $this->shiftIn();
        }
        return $one;
    }

    /** @return int[] */
    public static function pixels(string $text): array
    {
        $length = strlen($text);
        if ($length === 0) {
            throw new TextException('empty_text', 0, 'text is empty');
        }
        for ($i = 0; $i < $length; $i++) {
            $c = ord($text[$i]);
            if ($c < self::DIGIT_ZERO || $c > self::LAST_DIGIT) {
                throw new TextException('bad_character', $i, sprintf(
                    'text: character 0x%02X at offset %d is not a digit (0x20 to 0x7F)', $c, $i));
            }
        }
        return (new self($text))->decode();
    }

    /** @return int[] */
    private function decode(): array
    {
        for ($i = 0; $i < self::PRIMING_LENGTH; $i++) {
            $this->shiftIn();
        }
        $picture = array_fill(0, self::PIXEL_COUNT, 0);
        $slots = array_fill(0, self::FIXED_SLOTS, 0);
        $probability = array_fill(0, self::MAX_SLOTS, self::EVEN_PROBABILITY);
        // Digits read as 0 past the end make the rest meaningless, so
        // running out is reported before anything it led to.
        for ($i = 0; $i < self::PIXEL_COUNT && !$this->short; $i++) {
            $slots[0] = $i > 0 ? $picture[$i - 1] : 0;
            $slots[1] = $i >= self::SIDE ? $picture[$i - self::SIDE] : 0;
            $count = count($slots);
            for ($k = 0; $k < $count; $k++) {
                $p = $probability[$k];
                $accepted = $this->bit($p);
                $probability[$k] = $accepted ? $p - ($p >> self::ADAPTATION_SHIFT)
                    : $p + ((self::PROBABILITY_SCALE - $p) >> self::ADAPTATION_SHIFT);
                if ($accepted) {
                    break;
                }
            }
            if ($k === $count) {
                if ($count === self::MAX_SLOTS) {
                    if ($this->short) {
                        break;
                    }
                    throw new TextException('too_many_slots', $i, sprintf(
                        'text: pixel %d needs a colour slot beyond the %d there are', $i, self::MAX_SLOTS));
                }
                $colour = 0;
                for ($b = 0; $b < self::COLOUR_BITS; $b++) {
                    $colour = 2 * $colour + ($this->bit(self::EVEN_PROBABILITY) ? 1 : 0);
                }
                $slots[] = $colour;
            }
            $picture[$i] = $slots[$k];
        }
        $length = strlen($this->text);
        if ($this->short) {
            throw new TextException('too_short', $length, sprintf(
                'text: ends after %d characters, before the last pixel', $length));
        }
        $left = $length - $this->cursor;
        if ($left > 0) {
            throw new TextException('left_over', $this->cursor, sprintf(
                'text: %d character%s left over after the last pixel, from offset %d',
                $left, $left === 1 ? '' : 's', $this->cursor));
        }
        return $picture;
    }
}
