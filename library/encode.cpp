/*
 * Checks the options of an encode, then carries it out from pixels to terminated text and its
 * figures. Options must pass faultyOption first, since encodeTo looks at a nonzero min_psnr before
 * max_length and would ignore the second target. Every encoding found goes through deliver and
 * then copyText, so its length, PSNR and colour count are reported even when the text does not
 * fit.
 */
#include "encode.h"

#include "safe_form.h"
#include "search.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace picturetext {

namespace {

void deliver(const PictureStore& picture, int64_t squaredError, const std::string& text,
             picturetext_result& result)
{
    result.length = text.size();
    result.psnr = Search::psnr(squaredError);
    result.colours = Search::colourCount(picture);
}

int copyText(const std::string& written, char* out, size_t capacity, picturetext_result& result)
{
    // This may swap one character but keeps the length, so the length deliver stored still holds.
    const std::string text = SafeForm::unmistakable(written);
    // The terminator takes a byte too: 10 characters fit a capacity of 11, while a capacity of 10
    // fails with where set to 11.
    if (text.size() >= capacity) {
        result.where = text.size() + 1;
        return PICTURETEXT_NO_ROOM;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
    return PICTURETEXT_OK;
}

} // namespace

OptionField faultyOption(const picturetext_options& options)
{
    // NaN needs its own test because NaN < 0 is false.
    if (options.min_psnr < 0 || std::isnan(options.min_psnr) ||
        (options.min_psnr != 0 && options.max_length != 0)) {
        return minPsnrField;
    }
    if (options.exact != 0 && (options.max_length != 0 || options.min_psnr != 0)) {
        return exactField;
    }
    if (options.effort < 1 || options.effort > Search::maxEffort) {
        return effortField;
    }
    if (options.threads < 0) {
        return threadsField;
    }
    return noField;
}

int encodeTo(const unsigned char* rgb, const picturetext_options& options, char* text,
             size_t capacity, picturetext_result& out)
{
    const PictureStore input = PictureModel::pictureOf(rgb);
    if (options.max_length != 0 && options.max_length < Search::shortestTextLength()) {
        out.where = Search::shortestTextLength();
        return PICTURETEXT_TOO_SHORT_LENGTH;
    }
    if (options.min_psnr == 0 && options.max_length == 0) {
        // Exact where the picture allows, else the program's own length.
        std::string exact;
        const int32_t encoded = PictureModel::encodeExactly(input, exact);
        if (encoded == PictureModel::pixelCount) {
            deliver(input, 0, exact, out);
            return copyText(exact, text, capacity, out);
        }
        // Without exact, the picture goes on to the search below at defaultLength.
        if (options.exact != 0) {
            out.where = size_t(encoded);
            return PICTURETEXT_TOO_MANY_COLOURS;
        }
    }
    const Search::Encoding encoding =
        options.min_psnr != 0
            ? Search::encodeReaching(input, Search::squaredErrorFor(options.min_psnr),
                                     options.effort, options.threads)
            : Search::encodeWithin(
                  input, options.max_length != 0 ? options.max_length : Search::defaultLength,
                  options.effort, options.threads);
    // Empty text means the target was missed: out gets the closest attempt's length and PSNR, and
    // text is left unwritten.
    if (encoding.text.empty()) {
        out.length = encoding.closestLength;
        out.psnr = Search::psnr(encoding.closestSquaredError);
        return PICTURETEXT_NOT_REACHED;
    }
    deliver(encoding.picture, encoding.squaredError, encoding.text, out);
    return copyText(encoding.text, text, capacity, out);
}

} // namespace picturetext
