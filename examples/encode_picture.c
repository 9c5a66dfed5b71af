/* Encodes a 32 x 32 picture into a text of at most 140 characters, prints
   the text and what it costs, and decodes the text back to check it.

       encode_picture [PICTURE.rgb]

   The picture, from the file or standard input, is 32 x 32 x 3 bytes, R G B,
   row-major, as `vips rawsave` writes a 32 x 32 RGB picture.

   C99 against the installed library; see README.md for how it is built. */
#include <picturetext/picturetext.h>

#include <math.h>
#include <stdio.h>

enum { max_length = 140 };

static int fail(const char* what, int status, size_t where)
{
    char message[256];
    picturetext_message(status, where, NULL, 0, message, sizeof message);
    fprintf(stderr, "encode_picture: %s: %s\n", what, message);
    return 1;
}

int main(int argc, char** argv)
{
    FILE* input = argc > 1 ? fopen(argv[1], "rb") : stdin;
    if (argc > 2 || input == NULL) {
        fprintf(stderr, "usage: encode_picture [PICTURE.rgb]\n");
        return 2;
    }
    /* One byte more than a picture, to tell a longer input from one. */
    unsigned char rgb[PICTURETEXT_RGB_BYTES + 1];
    const size_t read = fread(rgb, 1, sizeof rgb, input);
    if (input != stdin) {
        fclose(input);
    }
    if (read != PICTURETEXT_RGB_BYTES) {
        fprintf(stderr, "encode_picture: the input is not %d bytes\n", PICTURETEXT_RGB_BYTES);
        return 1;
    }

    picturetext_options options;
    picturetext_default_options(&options);
    options.max_length = max_length;
    char text[max_length + 1];
    picturetext_result result;
    int status = picturetext_encode(rgb, &options, text, sizeof text, &result);
    if (status != PICTURETEXT_OK) {
        return fail("encode", status, result.where);
    }
    printf("%s\n", text);
    printf("%zu characters, PSNR %.2f dB, %d colours\n", result.length, result.psnr,
           result.colours);

    /* The text decodes to the picture the encoder measured: the input
       itself when it says exact, and otherwise a picture off by some error. */
    unsigned char decoded[PICTURETEXT_RGB_BYTES];
    size_t where = 0;
    status = picturetext_decode(text, result.length, decoded, &where);
    if (status != PICTURETEXT_OK) {
        return fail("decode", status, where);
    }
    long squared_error = 0;
    for (int i = 0; i < PICTURETEXT_RGB_BYTES; ++i) {
        const long difference = (long)decoded[i] - rgb[i];
        squared_error += difference * difference;
    }
    if ((squared_error == 0) != (isinf(result.psnr) != 0)) {
        fprintf(stderr, "encode_picture: the text decodes to a squared error of %ld\n",
                squared_error);
        return 1;
    }
    printf("decoded: %s, mean squared error %.2f\n", squared_error == 0 ? "exact" : "close",
           (double)squared_error / PICTURETEXT_RGB_BYTES);
    return 0;
}
