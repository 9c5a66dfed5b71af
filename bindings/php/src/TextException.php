<?php

declare(strict_types=1);

namespace PictureText;

/**
 * A text that is no picture: the fault, named as the C library names it
 * (empty_text, bad_character, too_short, left_over, too_many_slots), where
 * it arose (an offset, a length or a pixel, as the fault says) and the
 * command line's words for it as the message.
 */
final class TextException extends \Exception
{
    public function __construct(public readonly string $fault, public readonly int $where, string $message)
    {
        parent::__construct($message);
    }
}
