// Writes the header that carries a text in place of picture/picture_text.h,
// for `make run TEXT=FILE`: the text read from FILE as every reader of texts
// reads one (either form, a line end, C string literals), or the reader's
// fault in one line and nothing written.
// Usage: text_header FILE HEADER
#include "picturetext/picturetext.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

int refuse(const std::string& message)
{
    std::fprintf(stderr, "make run: %s\n", message.c_str());
    return 1;
}

std::string header(const std::string& file, const std::string& text)
{
    std::string literal(picturetext_cxx_literal(text.data(), text.size(), nullptr, 0), '\0');
    picturetext_cxx_literal(text.data(), text.size(), literal.data(), literal.size() + 1);
    std::string indented;
    for (size_t start = 0; start < literal.size();) {
        const size_t end = literal.find('\n', start);
        indented += "\n    " + literal.substr(start, end - start);
        start = end + 1;
    }
    return "// The picture the program carries, from " + file +
           ".\n// Written by app/text_header.cpp; edit the text file instead.\n"
           "#pragma once\n\n#include <cstddef>\n\n// clang-format off\n"
           "inline constexpr char pictureText[] =" +
           indented +
           ";\n// clang-format on\n\n"
           "// The decoder reads exactly these characters, never the terminator.\n"
           "inline constexpr size_t pictureTextLength = sizeof(pictureText) - 1;\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        return refuse("usage: text_header FILE HEADER");
    }
    const std::string file = argv[1];
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return refuse("no file '" + file + "'");
    }
    const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text(input.size() + 1, '\0');
    size_t length = 0;
    size_t where = 0;
    const int status = picturetext_read_text(input.data(), input.size(), text.data(), text.size(),
                                             &length, &where);
    if (status != PICTURETEXT_OK) {
        std::string message(picturetext_message(status, where, input.data(), length, nullptr, 0),
                            '\0');
        picturetext_message(status, where, input.data(), length, message.data(),
                            message.size() + 1);
        return refuse("'" + file + "': " + message);
    }
    text.resize(length);
    const std::string written = header(file, text);
    // Only a changed header makes the program rebuild.
    std::ifstream old(argv[2], std::ios::binary);
    std::ostringstream before;
    before << old.rdbuf();
    if (old && before.str() == written) {
        return 0;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << written;
    return out ? 0 : refuse(std::string("cannot write ") + argv[2]);
}
