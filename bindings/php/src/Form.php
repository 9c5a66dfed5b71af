<?php

declare(strict_types=1);

namespace PictureText;

/** How to read a text: by its looks, or as one form only. */
enum Form
{
    /** The safe form when the length is a safe length and every character is in its alphabet, else plain. */
    case Auto;
    /** Plain, for a plain text that happens to look safe. */
    case Plain;
    /** The safe form only. */
    case Safe;
}
