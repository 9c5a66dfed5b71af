// What an SVG is held to before it is drawn: the pictures it embeds, and
// the work its text and filters ask of the renderer that no pixel budget
// bounds.
#pragma once

#include <string>
#include <string_view>

namespace picturetext::vips {

// "" when `svg`, embedded `depth` deep in other SVGs (0 for a file of its
// own), may be drawn, else the fault.
std::string svgFault(std::string_view svg, int depth);

} // namespace picturetext::vips
