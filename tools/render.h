// What render writes for a picture: its data URL, or the library's
// placeholder markup around it.
#pragma once

#include "options.h"

#include <string>

namespace picturetext::cli {

// The placeholder as the arguments ask for it, one line, its black clear
// when `clear`; "" or a fault.
[[nodiscard]] std::string renderPlaceholder(const PictureStore& picture, bool clear,
                                            const Arguments& arguments, std::string& out);

// The picture's data URL for a JSON record when --data-url asks for one,
// else ""; a fault ends the process.
std::string dataUrlOnRequest(const PictureStore& picture, bool clear, const Arguments& arguments);

} // namespace picturetext::cli
