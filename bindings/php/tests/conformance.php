<?php
// The conformance vectors every decoder passes (conformance/decode.jsonl):
// the picture's SHA-256 and spelt-out pixels, or the fault, where and words;
// then the data URL's PNG, inflated again, against the pixels.
// Usage: php tests/conformance.php PATH-TO-decode.jsonl

declare(strict_types=1);

use PictureText\Form;
use PictureText\Picture;
use PictureText\TextException;

spl_autoload_register(function (string $class): void {
    $prefix = 'PictureText\\';
    if (str_starts_with($class, $prefix)) {
        require __DIR__ . '/../src/' . substr($class, strlen($prefix)) . '.php';
    }
});

$failures = [];

foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $line) {
    $row = json_decode($line, true, 512, JSON_THROW_ON_ERROR);
    $name = $row['name'];
    try {
        $form = ['auto' => Form::Auto, 'plain' => Form::Plain, 'safe' => Form::Safe][$row['form'] ?? 'auto'];
        $picture = Picture::decode($row['input'], $form);
    } catch (TextException $e) {
        $got = [$e->fault, $e->where, $e->getMessage()];
        $expected = [$row['fault'] ?? 'a picture', $row['where'] ?? null, $row['message'] ?? null];
        if ($got !== $expected) {
            $failures[] = "$name: " . json_encode($got) . ', not ' . json_encode($expected);
        }
        continue;
    }
    if (!isset($row['rgb_sha256'])) {
        $failures[] = "$name: decoded, not {$row['fault']}";
        continue;
    }
    $rgb = $picture->rgb();
    if (isset($row['transparent']) && $picture->transparent !== $row['transparent']) {
        $failures[] = "$name: transparent " . json_encode($picture->transparent);
    }
    if (isset($row['plain'])) {
        try {
            if (Picture::decode($row['plain'], Form::Plain)->rgb() !== $rgb) {
                $failures[] = "$name: not the plain text's picture";
            }
        } catch (TextException $e) {
            $failures[] = "$name: its plain text: {$e->getMessage()}";
        }
    }
    if (hash('sha256', $rgb) !== $row['rgb_sha256']) {
        $failures[] = "$name: SHA-256 differs";
    }
    foreach ($row['pixels'] as [$i, $r, $g, $b]) {
        $got = array_values(unpack('C3', $rgb, 3 * $i));
        if ($got !== [$r, $g, $b]) {
            $failures[] = "$name: pixel $i is " . json_encode($got);
        }
    }
}

// 65 backslashes: a text whose picture has black pixels and others.
$opaque = Picture::decode(str_repeat('\\', 65));
foreach ([$opaque, $opaque->withTransparency(true)] as $picture) {
    $prefix = 'data:image/png;base64,';
    $url = $picture->dataUrl();
    $png = base64_decode(substr($url, strlen($prefix)), true);
    $header = unpack('Nwidth/Nheight/Cdepth/Ctype', $png, 16);
    $idat = unpack('Nlength', $png, 33)['length'];
    $rows = gzuncompress(substr($png, 41, $idat));
    $channels = $picture->transparent ? 4 : 3;
    $pixels = '';
    foreach (str_split($rows, 1 + 32 * $channels) as $row) {
        $pixels .= $row[0] === "\0" ? substr($row, 1) : '?';
    }
    $expected = $picture->transparent ? $picture->rgba() : $picture->rgb();
    if (!str_starts_with($url, $prefix) || substr($png, 0, 8) !== "\x89PNG\r\n\x1a\n"
        || $header !== ['width' => 32, 'height' => 32, 'depth' => 8, 'type' => $picture->transparent ? 6 : 2]
        || $pixels !== $expected) {
        $failures[] = 'data URL, transparent ' . json_encode($picture->transparent) . ': not the pixels';
    }
}
// Transparency clears black pixels and no others.
$clear = $opaque->withTransparency(true)->rgba();
$black = 0;
foreach (str_split($opaque->rgb(), 3) as $i => $pixel) {
    $black += $pixel === "\0\0\0" ? 1 : 0;
    if ($clear[4 * $i + 3] !== ($pixel === "\0\0\0" ? "\0" : "\xFF")) {
        $failures[] = "transparency: pixel $i";
    }
}
if ($black === 0 || $black === 1024) {
    $failures[] = 'transparency: the fixture needs black pixels and others';
}

foreach ($failures as $failure) {
    echo "FAIL: $failure\n";
}
if ($failures) {
    exit(1);
}
echo "php: every vector passes\n";
