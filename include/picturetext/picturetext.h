/* picturetext: a 32 x 32 colour picture in a short text, and back.

   A text is a base-96 range-coded stream, one character per digit, each
   character from 0x20 (space) to 0x7F (DEL). Under the coder, every pixel
   either takes one of a list of candidate colours (the pixel before, the
   pixel above, black, or a colour met earlier) or brings a new colour of its
   own, at most 93 of them in a picture. The decoder is fixed; an encoder
   chooses which colours to bring and which candidate each pixel takes, and
   so trades closeness against length.

   A picture crosses this interface as 32 x 32 x 3 bytes, R G B, row-major.
   Pictures of any other size are first fitted to 32 x 32 with
   picturetext_fit. A text crosses as its characters and their number; it
   holds no NUL, but the functions that write one add a NUL after it.

   Every function returns a status, PICTURETEXT_OK (0) or a fault, and
   picturetext_message words any fault in one line. A call that runs out of
   memory returns PICTURETEXT_NO_MEMORY, having written nothing; no call
   throws or aborts. Nothing here keeps
   state between calls, so many threads may encode and decode at once.

   Usage from C:

       unsigned char rgb[PICTURETEXT_RGB_BYTES];
       char text[141];
       picturetext_options options;
       picturetext_default_options(&options);
       options.max_length = 140;
       picturetext_result result;
       int status = picturetext_encode(rgb, &options, text, sizeof text, &result);
       status = picturetext_decode(text, result.length, rgb, &result.where);
*/
#ifndef PICTURETEXT_H
#define PICTURETEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a shared library exports: these functions and nothing else. */
#if defined(__GNUC__)
#define PICTURETEXT_API __attribute__((visibility("default")))
#else
#define PICTURETEXT_API
#endif

#define PICTURETEXT_WIDTH 32
#define PICTURETEXT_HEIGHT 32
#define PICTURETEXT_RGB_BYTES (PICTURETEXT_WIDTH * PICTURETEXT_HEIGHT * 3)
/* The longest text any picture can need, not counting the NUL. */
#define PICTURETEXT_MAX_TEXT_LENGTH 201076

enum picturetext_status {
    PICTURETEXT_OK = 0,
    /* Faults of a text; `where` says where. */
    PICTURETEXT_EMPTY_TEXT = 1,
    PICTURETEXT_BAD_CHARACTER = 2,  /* where: offset of the character */
    PICTURETEXT_TOO_SHORT = 3,      /* where: the length, where the decoder ran out */
    PICTURETEXT_LEFT_OVER = 4,      /* where: offset of the first character not needed */
    PICTURETEXT_TOO_MANY_SLOTS = 5, /* where: the pixel that would need a 97th slot */
    /* Faults of an encode. */
    PICTURETEXT_TOO_MANY_COLOURS = 6, /* exact: where: the pixel bringing the 94th colour */
    PICTURETEXT_TOO_SHORT_LENGTH = 7, /* where: the shortest length any text has */
    PICTURETEXT_NOT_REACHED = 8,      /* none reaches min_psnr; length, psnr: the closest */
    PICTURETEXT_NO_ROOM = 9,          /* where: the bytes the output needs */
    PICTURETEXT_BAD_ARGUMENT = 10,    /* a null pointer, a size or an option out of range;
                                         where: the faulty argument's place in the call, from 1,
                                         or for a field of picturetext_options 20 plus the
                                         field's place in it: 21 max_length, 22 min_psnr,
                                         23 exact, 24 effort, 25 threads. Of two targets, the
                                         later is the faulty one. */
    /* Faults of a text in the safe form. */
    PICTURETEXT_BAD_CHECK = 11, /* its check fails; where: offset of the check's two characters */
    PICTURETEXT_NOT_SAFE = 12,  /* told safe, it is not; where: offset of a character outside
                                   the safe alphabet, or the length when no plain length has it */
    PICTURETEXT_TOO_LARGE = 13, /* its number is beyond every plain text of its length;
                                   where: that length */
    /* Of any call. */
    PICTURETEXT_NO_MEMORY = 14, /* the memory (or a thread) the call needed was not there */
};

/* The forms a text is written in. The plain form is the code stream itself,
   one character 0x20 ... 0x7F a digit. The safe form spells the same stream
   in 88 characters that need no escaping in markup, JSON, source literals or
   a single-quoted shell word (0x21 ... 0x7E but " & ' < > \), carries
   whether black pixels are clear, and ends in a two-character check that
   catches every single changed character and every swap of neighbours.
   Told PICTURETEXT_FORM_AUTO, a reader takes a text whose length is a safe
   length and whose characters are all in that alphabet for the safe form
   (no plain text the encoder writes is), any other for plain. */
enum picturetext_form {
    PICTURETEXT_FORM_AUTO = 0,
    PICTURETEXT_FORM_PLAIN = 1,
    PICTURETEXT_FORM_SAFE = 2,
};

/* How a picture of another shape is brought to 32 x 32. */
enum picturetext_fit_mode {
    PICTURETEXT_CONTAIN = 0, /* all of it, centred, padded with the background */
    PICTURETEXT_COVER = 1,   /* the centre, filling the square */
    PICTURETEXT_STRETCH = 2, /* all of it, its proportions lost */
};

/* A background colour 0xRRGGBB, or the automatic choice: white when most of
   the picture, counted by opacity, is near black (luma below 48), and
   otherwise black. */
#define PICTURETEXT_BACKGROUND_AUTO (-1)

typedef struct picturetext_options {
    size_t max_length; /* at most this many characters; 0: no limit */
    double min_psnr;   /* the shortest text reaching this PSNR in dB; 0: none */
    int exact;         /* nonzero: the picture itself, or PICTURETEXT_TOO_MANY_COLOURS */
    int effort;        /* 1 ... 9; more tries more and takes longer */
    int threads;       /* threads the search may use; 0: one per core. The text
                          does not depend on it. */
} picturetext_options;

typedef struct picturetext_result {
    size_t length; /* characters in the text */
    double psnr;   /* of the decoded picture against the input; INFINITY when exact */
    int colours;   /* distinct colours in the decoded picture */
    size_t where;  /* for a fault, as its status says */
} picturetext_result;

/* The library's version, "MAJOR.MINOR.PATCH". */
PICTURETEXT_API const char* picturetext_version(void);

/* The shortest length any text has, and the longest any picture can need
   (PICTURETEXT_MAX_TEXT_LENGTH), for callers that cannot read this header. */
PICTURETEXT_API size_t picturetext_shortest_length(void);
PICTURETEXT_API size_t picturetext_max_text_length(void);

/* A status's name in lower case with underscores, as a binding names it:
   "ok", "empty_text", ... "bad_argument"; NULL for an unknown status. */
PICTURETEXT_API const char* picturetext_status_name(int status);

/* Words a status in one line without a newline, snprintf-style: writes at
   most `capacity` bytes with the NUL into `out` and returns the length of the
   whole message. `where` is as the status says; `text` and `text_length`,
   the text a decode was given, name a bad character (they may be NULL and 0
   for other faults). */
PICTURETEXT_API size_t picturetext_message(int status, size_t where, const char* text,
                                           size_t text_length, char* out, size_t capacity);

/* Decodes `length` characters into `rgb`. A picture that the text only
   partly describes is not written. Returns the status, and where it arose in
   `*where` (which may be NULL). */
PICTURETEXT_API int picturetext_decode(const char* text, size_t length,
                                       unsigned char rgb[PICTURETEXT_RGB_BYTES], size_t* where);

/* The text an input holds, by the rule every reader of texts applies: the
   input less one trailing LF or CRLF, when that is a text; otherwise, when
   the input is one or more C string literals with only white space around
   and between them (as picturetext_cxx_literal writes them: octal escapes
   and the simple escapes \" \\ \' \? only), their contents when those are a
   text. Writes the text and a NUL into `text`, which has
   room for `capacity` bytes (`length` + 1 always suffice; without room the
   status is PICTURETEXT_NO_ROOM and `*where` the bytes needed), and its
   length into `*text_length`. When the input holds no text, returns the
   fault of the input read as a plain text, `*where` an offset in the input
   and `*text_length` the length of that plain text, so that
   picturetext_message(status, *where, input, *text_length, ...) words it as
   a decode of it would. `text_length` and `where` may be NULL. The strict
   reading, a text as it stands, is picturetext_decode's. A text in the safe
   form is read too, into the plain text it spells; picturetext_read says
   also what it declares. */
PICTURETEXT_API int picturetext_read_text(const char* input, size_t length, char* text,
                                          size_t capacity, size_t* text_length, size_t* where);

/* picturetext_read_text in the form `form` (a picturetext_form): AUTO as
   picturetext_read_text, PLAIN as it read before the safe form was, SAFE
   the safe form only (PICTURETEXT_NOT_SAFE for any other input). Writes
   into `*clear` 1 when the text declares its black (0, 0, 0) pixels clear,
   else 0 (always 0 for a plain text, which cannot declare it). A fault of
   the safe form itself has `*where` in the safe text and `*text_length` its
   length; a fault of the plain text a safe text spells has them in that
   plain text. `text_length`, `clear` and `where` may be NULL. */
PICTURETEXT_API int picturetext_read(const char* input, size_t length, int form, char* text,
                                     size_t capacity, size_t* text_length, int* clear,
                                     size_t* where);

/* The safe form of a text, declaring black pixels clear when `clear` is
   nonzero. `text` must decode (else its fault, as picturetext_decode's).
   Writes the safe text and a NUL into `out`, which has room for `capacity`
   bytes (picturetext_safe_length(length) + 1 always suffice; without room
   the status is PICTURETEXT_NO_ROOM and `*where` the bytes needed), and its
   length into `*safe_length`. `safe_length` and `where` may be NULL. */
PICTURETEXT_API int picturetext_safe_text(const char* text, size_t length, int clear, char* out,
                                          size_t capacity, size_t* safe_length, size_t* where);

/* The length of the safe form of any text of `length` characters (0 for 0):
   a little more than length * 1.0194 + 0.155, plus two. */
PICTURETEXT_API size_t picturetext_safe_length(size_t length);

/* A text as adjacent C string literals, one line each, printable ASCII for
   any text (DEL in octal; quote, backslash and a ? after a ? escaped, so
   that no C or C++ reads a trigraph), snprintf-style: writes at most
   `capacity` bytes with the NUL into `out` and returns the length of the
   whole; without the memory to build it, writes an empty string and
   returns 0. */
PICTURETEXT_API size_t picturetext_cxx_literal(const char* text, size_t length, char* out,
                                               size_t capacity);

/* A background colour spelt as picturetext's command line takes it: auto
   (PICTURETEXT_BACKGROUND_AUTO), black, white, rrggbb, #rrggbb, rgb or #rgb,
   hex digits in either case, `length` characters. Anything else is
   PICTURETEXT_BAD_ARGUMENT. */
PICTURETEXT_API int picturetext_parse_colour(const char* spelling, size_t length, long* colour);

/* Fits a picture of width x height pixels, row-major, `channels` bytes each
   (3: R G B; 4: R G B A, alpha not premultiplied), to 32 x 32, flattening
   transparency over `background` (0xRRGGBB or PICTURETEXT_BACKGROUND_AUTO).
   The result depends on nothing but its arguments. When `used_background`
   is not NULL it gets the background used, 0xRRGGBB. */
PICTURETEXT_API int picturetext_fit(const unsigned char* pixels, int width, int height,
                                    int channels, int fit, long background,
                                    unsigned char rgb[PICTURETEXT_RGB_BYTES],
                                    long* used_background);

/* The picture to encode for a text that declares its black pixels clear,
   from the same picture fitted twice, over black and over white (0x000000
   and 0xFFFFFF to picturetext_fit): a pixel less than half opaque becomes
   black, that is clear; any other keeps its own colour, not flattened over
   anything; and one that would be black becomes 0, 0, 1, the nearest colour
   that is not. Encode the result, and write the text's safe form declaring
   black clear (picturetext_safe_text). */
PICTURETEXT_API int picturetext_clear_black(const unsigned char over_black[PICTURETEXT_RGB_BYTES],
                                            const unsigned char over_white[PICTURETEXT_RGB_BYTES],
                                            unsigned char rgb[PICTURETEXT_RGB_BYTES]);

/* Options as picturetext's command line defaults them: no target (set one,
   or have the exact text within 310 characters, else the closest within
   310), effort 5, every core. */
PICTURETEXT_API void picturetext_default_options(picturetext_options* options);

/* Encodes `rgb` to one target at most: exactly, or the closest picture
   whose text has at most max_length characters, or the shortest reaching
   min_psnr; with none, the exact text when it has at most the program's
   own 310 characters, otherwise the closest within 310. Writes the text and a NUL into
   `text`, which has room for `capacity` bytes; without room the status is
   PICTURETEXT_NO_ROOM and `result->where` the bytes needed. */
PICTURETEXT_API int picturetext_encode(const unsigned char rgb[PICTURETEXT_RGB_BYTES],
                                       const picturetext_options* options, char* text,
                                       size_t capacity, picturetext_result* result);

/* picturetext_encode with plain arguments in place of the structs, for
   callers that cannot lay a struct out: `effort` 0 is the default effort,
   and any of `length`, `psnr`, `colours` and `where` may be NULL. The same
   texts as picturetext_encode gives for the same options. */
PICTURETEXT_API int picturetext_encode_plain(const unsigned char rgb[PICTURETEXT_RGB_BYTES],
                                             size_t max_length, double min_psnr, int exact,
                                             int effort, int threads, char* text, size_t capacity,
                                             size_t* length, double* psnr, int* colours,
                                             size_t* where);

/* The forms of picturetext_placeholder. */
#define PICTURETEXT_PLACEHOLDER_SVG 0 /* an <svg> element, for the page's markup */
#define PICTURETEXT_PLACEHOLDER_CSS 1 /* declarations for an element's style */
#define PICTURETEXT_PLACEHOLDER_URL 2 /* that SVG as a data URL, for an <img> */

/* A placeholder that a page shows with no script: the image at `image_url`
   (a data URL of the 32 x 32 picture, in base64) drawn at width x height
   CSS pixels, its proportions those given, as an SVG element, as CSS
   declarations (aspect-ratio and a background painting that SVG; the
   element's width is the page's) or as that SVG's data URL. `soft` smooths
   the picture as a blur placeholder looks; without it the pixels stay sharp
   squares. `transparent` keeps clear pixels clear under `soft` (else its
   edges are made opaque). snprintf-style: writes at most `capacity` bytes
   with the NUL into `out` and returns the length of the whole; returns 0
   for a URL holding anything but letters, digits and + / = : ; , . - _, a
   width or height below 1, an unknown form, or memory short of the
   placeholder. */
PICTURETEXT_API size_t picturetext_placeholder(const char* image_url, size_t url_length, int form,
                                               int width, int height, int soft, int transparent,
                                               char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
