/*
 * A leading digit or minus sign sends the bytes to the listing reader, anything else to readImage.
 */
#include "forms.h"

#include <string>

std::string readPicture(std::string_view bytes, Picture& picture, const FitOptions& options)
{
    if (bytes.empty()) {
        return "input is empty";
    }
    if (isDigit(bytes[0]) || bytes[0] == '-') {
        return readListing(bytes, picture);
    }
    return readImage(bytes, options, picture);
}
