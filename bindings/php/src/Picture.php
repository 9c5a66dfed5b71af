<?php

declare(strict_types=1);

namespace PictureText;

/**
 * A decoded text: 32 x 32 pixels, row-major, and whether its black pixels
 * are declared clear.
 */
final class Picture
{
    public const SIDE = Decoder::SIDE;

    /** @param int[] $colours 0xBBGGRR each */
    private function __construct(private readonly array $colours, public readonly bool $transparent)
    {
    }

    /**
     * Reads the text an input holds, by the rule every front end applies (a
     * file's line end and C string literals will do; the safe form by its
     * looks, unless told the form), into its picture, transparent as a safe
     * text declares. Throws a TextException when it holds none.
     */
    public static function decode(string $input, Form $form = Form::Auto): self
    {
        [$colours, $clear] = TextReader::read($input, $form);
        return new self($colours, $clear);
    }

    /** The same picture, its black pixels clear or not as a declaration beside a plain text says. */
    public function withTransparency(bool $clear): self
    {
        return new self($this->colours, $clear);
    }

    /** Three bytes a pixel, R G B. */
    public function rgb(): string
    {
        $rgb = '';
        foreach ($this->colours as $c) {
            $rgb .= chr($c & 255) . chr($c >> 8 & 255) . chr($c >> 16);
        }
        return $rgb;
    }

    /** Four bytes a pixel: alpha 0 for a black pixel of a transparent picture, else 255. */
    public function rgba(): string
    {
        $rgba = '';
        foreach ($this->colours as $c) {
            $rgba .= chr($c & 255) . chr($c >> 8 & 255) . chr($c >> 16) . ($this->transparent && $c === 0 ? "\0" : "\xFF");
        }
        return $rgba;
    }

    /** The picture as a PNG file: RGBA when transparent, else RGB. */
    public function png(): string
    {
        $pixels = $this->transparent ? $this->rgba() : $this->rgb();
        $rowBytes = strlen($pixels) / self::SIDE;
        $rows = '';
        foreach (str_split($pixels, $rowBytes) as $row) {
            $rows .= "\0" . $row; // no filter
        }
        $header = pack('NNC5', self::SIDE, self::SIDE, 8, $this->transparent ? 6 : 2, 0, 0, 0);
        return "\x89PNG\r\n\x1a\n" . self::chunk('IHDR', $header)
            . self::chunk('IDAT', gzcompress($rows, 9)) . self::chunk('IEND', '');
    }

    private static function chunk(string $type, string $data): string
    {
        return pack('N', strlen($data)) . $type . $data . pack('N', crc32($type . $data));
    }

    /** The picture as a PNG data URL. */
    public function dataUrl(): string
    {
        return 'data:image/png;base64,' . base64_encode($this->png());
    }
}
