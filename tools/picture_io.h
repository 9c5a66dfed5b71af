// Reading and writing 32 x 32 pictures and their texts, for picturetext.
//
// Every reader takes the whole input as bytes and either fills a Picture or
// returns a one-line description of what is wrong and where; an empty string
// means success. Nothing here prints or exits.
#pragma once

#include "picture_model.h"

#include <string>
#include <string_view>

using Picture = PictureStore;

[[nodiscard]] std::string readPng(std::string_view bytes, Picture& picture);
[[nodiscard]] std::string readPpm(std::string_view bytes, Picture& picture);
[[nodiscard]] std::string readListing(std::string_view bytes, Picture& picture);
// Recognises PNG, PPM or listing from the content and reads it.
[[nodiscard]] std::string readPicture(std::string_view bytes, Picture& picture);

// Decodes a text (one trailing newline allowed) into a picture.
[[nodiscard]] std::string readText(std::string_view text, Picture& picture);
// Encodes a picture into its text.
[[nodiscard]] std::string encodeText(const Picture& picture, std::string& text);

// The program's listing of a picture, byte for byte.
std::string listing(const Picture& picture);
// The text as adjacent C++ string literals, one line each, printable ASCII.
std::string cxxLiteral(std::string_view text);
// The picture as an 8-bit RGB PNG, each pixel a scale x scale block.
[[nodiscard]] std::string writePng(const Picture& picture, int scale, std::string& png);

inline constexpr int maxScale = 64;
