// Draws the picture a text carries on a 24-bit colour terminal: each
// character cell is two pixels, the upper one the foreground of a half block,
// the lower one its background.
//
//     draw_picture [TEXT-FILE]    (standard input without one)
//
// C++17 against the installed library; see README.md for how it is built.
#include <picturetext/picturetext.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: draw_picture [TEXT-FILE]\n";
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "draw_picture: cannot open " << argv[1] << '\n';
            return 1;
        }
    }
    std::istream& input = argc == 2 ? file : std::cin;
    std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    // A file may end the text with one newline; it is not a digit.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }

    std::array<unsigned char, PICTURETEXT_RGB_BYTES> rgb{};
    size_t where = 0;
    const int status = picturetext_decode(text.data(), text.size(), rgb.data(), &where);
    if (status != PICTURETEXT_OK) {
        std::array<char, 256> message{};
        picturetext_message(status, where, text.data(), text.size(), message.data(),
                            message.size());
        std::cerr << "draw_picture: " << message.data() << '\n';
        return 1;
    }
    const auto pixel = [&](int row, int column) {
        return &rgb[3 * (size_t(row) * PICTURETEXT_WIDTH + size_t(column))];
    };
    for (int row = 0; row < PICTURETEXT_HEIGHT; row += 2) {
        for (int column = 0; column < PICTURETEXT_WIDTH; ++column) {
            const unsigned char* upper = pixel(row, column);
            const unsigned char* lower = pixel(row + 1, column);
            std::printf("\033[38;2;%d;%d;%dm\033[48;2;%d;%d;%dm\u2580", upper[0], upper[1],
                        upper[2], lower[0], lower[1], lower[2]);
        }
        std::printf("\033[0m\n");
    }
    return 0;
}
