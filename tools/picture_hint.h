// What a text's reader says when it is handed a picture instead.
#pragma once

#include <string>
#include <string_view>

namespace picturetext::cli {

// For input that starts as a picture file of a known form does, a hint to
// add to the text's fault ("; it looks like a PNG picture, ..."); else "".
// The input may be only its first inputHeadLength bytes.
std::string pictureHint(std::string_view input);

} // namespace picturetext::cli
