// Raw pixels on the command line: --raw WxHxC.
#pragma once

#include "encoding.h"
#include "options.h"

#include <string_view>

namespace picturetext::cli {

// "WxHxC" as `option` takes it; misuse ends the process.
RawShape rawShapeNamed(std::string_view option, const char* text);

// Reads the raw pixels arguments.raw describes from `file` (standard input
// when null or "-") and encodes them as encodeFile would their picture.
Result encodeRaw(const char* file, const Arguments& arguments);

} // namespace picturetext::cli
