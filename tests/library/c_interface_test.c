/* The header as a C99 program sees it, compiled with every warning as an
   error, and the static library linked by the C compiler alone: a picture
   of two colours through an exact encode and back, and a fault's words. */
#include "picturetext/picturetext.h"

#include <stdio.h>
#include <string.h>

/* Holds the reference text for the whole run: the encode fills it, the decode reads it, and the
   plain encode and the read-back must reproduce it, so nothing may write to it after the first
   call. */
static char text[PICTURETEXT_MAX_TEXT_LENGTH + 1];

int main(void)
{
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    for (int i = 0; i < PICTURETEXT_WIDTH * PICTURETEXT_HEIGHT; ++i) {
        /* The remainder is the pixel's column, so the left half of each row is (255, 64, 0) and
           the right half (0, 64, 200): exactly the two colours the result must report. */
        const int left = i % PICTURETEXT_WIDTH < PICTURETEXT_WIDTH / 2;
        rgb[3 * i] = left ? 255 : 0;
        rgb[3 * i + 1] = 64;
        rgb[3 * i + 2] = left ? 0 : 200;
    }
    picturetext_options options;
    picturetext_default_options(&options);
    /* Without an exact text the byte-for-byte comparison after the decode could fail on a sound
       encode. */
    options.exact = 1;
    picturetext_result result;
    int status = picturetext_encode(rgb, &options, text, sizeof text, &result);
    /* Comparing strlen with the reported length also shows that the NUL stands right after the
       last character. */
    if (status != PICTURETEXT_OK || strlen(text) != result.length || result.colours != 2) {
        fprintf(stderr, "encode: status %d, %zu characters, %d colours\n", status, result.length,
                result.colours);
        return 1;
    }
    unsigned char decoded[PICTURETEXT_RGB_BYTES];
    size_t where = 0;
    status = picturetext_decode(text, result.length, decoded, &where);
    if (status != PICTURETEXT_OK || memcmp(decoded, rgb, sizeof rgb) != 0) {
        fprintf(stderr, "decode: status %d at %zu, or another picture\n", status, where);
        return 1;
    }
    char message[64];
    /* The length returned leaves out the NUL: 52 here, so the message fits its 64 bytes uncut. */
    const size_t length =
        picturetext_message(PICTURETEXT_TOO_SHORT, 4, NULL, 0, message, sizeof message);
    const char* expected = "text: ends after 4 characters, before the last pixel";
    if (length != strlen(expected) || strcmp(message, expected) != 0) {
        fprintf(stderr, "message: '%s'\n", message);
        return 1;
    }
    /* The same text from plain arguments, read back from a file's line. */
    static char plain[PICTURETEXT_MAX_TEXT_LENGTH + 3];
    size_t plainLength = 0;
    status = picturetext_encode_plain(rgb, 0, 0.0, 1, 0, 0, plain, sizeof plain, &plainLength, NULL,
                                      NULL, NULL);
    if (status != PICTURETEXT_OK || plainLength != result.length || strcmp(plain, text) != 0) {
        fprintf(stderr, "encode_plain: status %d, %zu characters\n", status, plainLength);
        return 1;
    }
    /* The two extra bytes of the buffer are for this line end; even a text of the greatest length
       leaves room for the NUL. */
    strcat(plain, "\r\n");
    static char read[PICTURETEXT_MAX_TEXT_LENGTH + 3];
    size_t readLength = 0;
    status = picturetext_read_text(plain, strlen(plain), read, sizeof read, &readLength, &where);
    /* With no buffer the literal call only measures. Two quotes and a newline are the least it
       adds, hence the 3; escapes and further lines add more. */
    if (status != PICTURETEXT_OK || strcmp(read, text) != 0 ||
        picturetext_cxx_literal(text, result.length, NULL, 0) < result.length + 3) {
        fprintf(stderr, "read_text: status %d at %zu\n", status, where);
        return 1;
    }
    long colour = 0;
    /* Each short digit is doubled, a to AA, 0 to 00 and B to BB, and the length of 4 counts the
       hash sign. */
    if (picturetext_parse_colour("#a0B", 4, &colour) != PICTURETEXT_OK || colour != 0xAA00BB ||
        strcmp(picturetext_status_name(PICTURETEXT_NO_ROOM), "no_room") != 0 ||
        picturetext_shortest_length() == 0 ||
        picturetext_max_text_length() != PICTURETEXT_MAX_TEXT_LENGTH) {
        fprintf(stderr, "colour %06lx, or a status name or length\n", colour);
        return 1;
    }
    printf("picturetext %s from C: %zu characters, exact\n", picturetext_version(), result.length);
    return 0;
}
