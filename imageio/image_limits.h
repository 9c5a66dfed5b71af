// The budget untrusted bytes are held to before anything is decoded.
#pragma once

#include "vips_image.h"

#include <string>
#include <string_view>

namespace picturetext::vips {

// "" when decoding `image` stays within the budget, else what it exceeds.
std::string overBudget(const VipsImage* image);

// Reads the header of `bytes` into `header`, opened for decoding, and checks
// everything about them that can be checked before decoding. "" or the
// fault.
std::string checkedHeader(std::string_view bytes, const char* loader, int depth, Image& header);

} // namespace picturetext::vips
