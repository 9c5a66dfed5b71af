// How a person spells a background colour.
#pragma once

#include <optional>
#include <string_view>

namespace picturetext {

// auto (PICTURETEXT_BACKGROUND_AUTO), black, white, rrggbb, #rrggbb, rgb or
// #rgb as 0xRRGGBB; nothing for any other spelling.
std::optional<long> colourSpelt(std::string_view spelling);

} // namespace picturetext
