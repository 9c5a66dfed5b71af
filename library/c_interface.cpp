// The C interface: plain bytes and sizes over the format and the search.
#include "picturetext/picturetext.h"

#include "colour_spelling.h"
#include "encode.h"
#include "fit.h"
#include "picture_model.h"
#include "safe_form.h"
#include "search.h"
#include "text_input.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace picturetext {

// The macros are there so that C can read the sizes, while the code behind them uses the model's
// own constants. These two asserts stop the build if the pair drift apart. A caller's buffers are
// sized by the macros, 32 * 32 * 3 = 3072 bytes for a picture, so a mismatch would let writes run
// past them.
static_assert(PICTURETEXT_MAX_TEXT_LENGTH == PictureModel::maxTextLength);
static_assert(PICTURETEXT_RGB_BYTES == PictureModel::pixelCount * PictureModel::channelCount);

namespace {

// Returns the length of the whole message even when `out` held only part of it, so a caller can
// ask with capacity 0, allocate that length plus one, and call again. The compiler does not check
// the arguments against `pattern` here: a size_t needs %zu and an int %d in every call.
size_t formatted(char* out, size_t capacity, const char* pattern, ...)
{
    // As snprintf's own contract: no buffer, no room, only the length.
    if (out == nullptr) {
        capacity = 0;
    }
    va_list arguments;
    va_start(arguments, pattern);
    const int length = std::vsnprintf(out, capacity, pattern, arguments);
    va_end(arguments);
    // A negative result is an encoding error. It becomes 0, since cast to size_t it would look
    // like an enormous length.
    return length < 0 ? 0 : size_t(length);
}

// A bad argument: `where` says which.
int badArgument(size_t position, size_t& where)
{
    where = position;
    return PICTURETEXT_BAD_ARGUMENT;
}

} // namespace

} // namespace picturetext

using namespace picturetext;
using PictureModel::rgbOf;

extern "C" {

const char* picturetext_version(void)
{
    return PICTURETEXT_VERSION;
}

// A length target below this can be met by no text, whatever the picture.
size_t picturetext_shortest_length(void)
{
    return Search::shortestTextLength();
}

size_t picturetext_max_text_length(void)
{
    return PICTURETEXT_MAX_TEXT_LENGTH;
}

const char* picturetext_status_name(int status)
{
    // In the order of the statuses' values.
    constexpr const char* names[] = {
        "ok",          "empty_text",     "bad_character",    "too_short",
        "left_over",   "too_many_slots", "too_many_colours", "too_short_length",
        "not_reached", "no_room",        "bad_argument",     "bad_check",
        "not_safe",    "too_large",
    };
    static_assert(std::size(names) == PICTURETEXT_TOO_LARGE + 1);
    // The status is itself the index, so 3 gives "too_short". A value outside the table gives null
    // rather than a read beyond it.
    return status >= 0 && size_t(status) < std::size(names) ? names[status] : nullptr;
}

// Each case reads `where` in the sense its status gives it: an offset, a pixel, a length, a byte
// count or an argument's place. The text is looked at only where it can add a detail, and only
// after `where` is known to lie inside it, so null and 0 are acceptable for every status.
size_t picturetext_message(int status, size_t where, const char* text, size_t text_length,
                           char* out, size_t capacity)
{
    switch (status) {
    case PICTURETEXT_OK:
        return formatted(out, capacity, "no fault");
    case PICTURETEXT_EMPTY_TEXT:
        return formatted(out, capacity, "text is empty");
    case PICTURETEXT_BAD_CHARACTER:
        if (text != nullptr && where < text_length) {
            // The cast matters where char is signed: byte 0xE9 would otherwise be widened as a
            // negative int and print as FFFFFFE9 instead of E9.
            return formatted(out, capacity,
                             "text: character 0x%02X at offset %zu is not a digit (0x20 to 0x7F)",
                             static_cast<unsigned char>(text[where]), where);
        }
        return formatted(out, capacity,
                         "text: the character at offset %zu is not a digit (0x20 to 0x7F)", where);
    case PICTURETEXT_TOO_SHORT:
        return formatted(out, capacity, "text: ends after %zu characters, before the last pixel",
                         where);
    case PICTURETEXT_LEFT_OVER:
        if (text != nullptr && where < text_length) {
            // The count runs from the first unneeded character to the end: offset 140 in a text of
            // 143 gives "3 characters", offset 142 gives "1 character".
            return formatted(out, capacity,
                             "text: %zu character%s left over after the last pixel, from offset "
                             "%zu",
                             text_length - where, text_length - where == 1 ? "" : "s", where);
        }
        return formatted(out, capacity,
                         "text: characters left over after the last pixel, from offset %zu", where);
    case PICTURETEXT_TOO_MANY_SLOTS:
        return formatted(out, capacity,
                         "text: pixel %zu needs a colour slot beyond the %d there are", where,
                         PictureModel::maxSlots);
    case PICTURETEXT_TOO_MANY_COLOURS:
        // Pixels are numbered row by row from 0, so with a width of 32 pixel 70 is row 2, column
        // 6, both also counted from 0.
        return formatted(out, capacity,
                         "too many colours: pixel %zu (row %zu, column %zu) brings a colour beyond "
                         "the %d that fit besides 0 0 0",
                         where, where / PictureModel::pictureWidth,
                         where % PictureModel::pictureWidth,
                         PictureModel::maxSlots - PictureModel::fixedSlots);
    case PICTURETEXT_TOO_SHORT_LENGTH:
        return formatted(out, capacity, "no text is shorter than %zu characters", where);
    case PICTURETEXT_NOT_REACHED:
        return formatted(out, capacity, "no text found that reaches the target");
    case PICTURETEXT_NO_ROOM:
        return formatted(out, capacity, "the output needs %zu bytes", where);
    case PICTURETEXT_BAD_ARGUMENT:
        // Places above the base stand for fields of the options struct and are worded by field
        // name. Plain argument numbers, including those picturetext_encode_plain gives for the
        // same options, lie below it and fall through to the next wording.
        if (where > optionsFieldBase && where - optionsFieldBase < std::size(optionFieldNames)) {
            return formatted(out, capacity,
                             "argument 2's %s is one target too many or out of range",
                             optionFieldNames[where - optionsFieldBase]);
        }
        // Zero means that no place is known, as after picturetext_fit or picturetext_parse_colour,
        // which return this status without a `where`.
        if (where != 0) {
            return formatted(out, capacity, "argument %zu is missing or out of range", where);
        }
        return formatted(out, capacity, "an argument is missing or out of range");
    case PICTURETEXT_BAD_CHECK:
        return formatted(out, capacity,
                         "safe text: the check at offset %zu does not match: a character is "
                         "wrong, missing or out of place",
                         where);
    case PICTURETEXT_NOT_SAFE:
        if (text != nullptr && where < text_length) {
            return formatted(out, capacity,
                             "safe text: character 0x%02X at offset %zu is not in the safe form",
                             static_cast<unsigned char>(text[where]), where);
        }
        // Reached when `where` equals the text's length: it is then the length itself that is at
        // fault, and no character can be quoted.
        return formatted(out, capacity, "safe text: no safe text has %zu characters", where);
    case PICTURETEXT_TOO_LARGE:
        return formatted(out, capacity,
                         "safe text: spells a number beyond every text of %zu characters", where);
    }
    return formatted(out, capacity, "unknown status %d", status);
}

// Arguments are checked before the text's content, so an empty text with a null `rgb` is reported
// as argument 3 and not as an empty text. A null `text` is accepted when `length` is 0 and counts
// as empty.
int picturetext_decode(const char* text, size_t length, unsigned char rgb[PICTURETEXT_RGB_BYTES],
                       size_t* where)
{
    size_t ignored = 0;
    size_t& at = where != nullptr ? *where : ignored;
    at = 0;
    if (text == nullptr && length != 0) {
        return badArgument(1, at);
    }
    if (rgb == nullptr) {
        return badArgument(3, at);
    }
    if (length == 0) {
        return PICTURETEXT_EMPTY_TEXT;
    }
    // Decoding goes into a local picture, and `rgb` is filled only after the check reports no
    // fault. A text that fails halfway therefore leaves the caller's pixels as they were.
    PictureStore picture;
    const PictureModel::TextCheck check = PictureModel::decodeCheckedText(text, length, picture);
    // Copied before the fault is tested, so that the early return below already carries its place.
    at = check.where;
    if (check.fault != PictureModel::TextFault::none) {
        return statusOf(check.fault);
    }
    rgbOf(picture, rgb);
    return PICTURETEXT_OK;
}

int picturetext_fit(const unsigned char* pixels, int width, int height, int channels, int fit,
                    long background, unsigned char rgb[PICTURETEXT_RGB_BYTES],
                    long* used_background)
{
    // Three or four channels are accepted, and a background from -1, the automatic choice, to
    // 0xFFFFFF. The range test on `fit` has to come before the cast to Fit below, which relies on
    // the C constants and that enum having the same values.
    if (pixels == nullptr || rgb == nullptr || width < 1 || height < 1 ||
        (channels != PictureModel::channelCount && channels != PictureModel::channelCount + 1) ||
        fit < PICTURETEXT_CONTAIN || fit > PICTURETEXT_STRETCH ||
        background < PICTURETEXT_BACKGROUND_AUTO || background > 0xFFFFFF) {
        return PICTURETEXT_BAD_ARGUMENT;
    }
    FitOptions options;
    options.fit = static_cast<Fit>(fit);
    options.background = backgroundOfHex(background);
    PictureStore picture;
    // The colour returned is the one really used, so a caller who asked for the automatic
    // background learns which it was.
    const Colour used = fitPicture(pixels, width, height, channels, options, picture);
    rgbOf(picture, rgb);
    if (used_background != nullptr) {
        *used_background = hexOfColour(used);
    }
    return PICTURETEXT_OK;
}

void picturetext_default_options(picturetext_options* options)
{
    // The values go in by position, in the order of the struct's fields: max_length, min_psnr,
    // exact, effort, threads. Reordering the struct would silently change what is set here. The
    // first three being 0 means no target.
    if (options != nullptr) {
        *options = {0, 0, 0, Search::defaultEffort, 0};
    }
}

// The pointers are checked before the options' fields, so a null `text` with a nonzero capacity is
// reported ahead of an effort out of range. picturetext_encode_plain tests these two the other way
// round, following its own argument order.
int picturetext_encode(const unsigned char rgb[PICTURETEXT_RGB_BYTES],
                       const picturetext_options* options, char* text, size_t capacity,
                       picturetext_result* result)
{
    picturetext_result ignored{};
    picturetext_result& out = result != nullptr ? *result : ignored;
    // Cleared before any check, so a call that fails early leaves zeros in the result and not what
    // an earlier call put there.
    out = {0, 0, 0, 0};
    if (rgb == nullptr) {
        return badArgument(1, out.where);
    }
    if (options == nullptr) {
        return badArgument(2, out.where);
    }
    if (text == nullptr && capacity != 0) {
        return badArgument(3, out.where);
    }
    if (const OptionField field = faultyOption(*options); field != noField) {
        // Adding the base keeps a field's number apart from an argument's: an effort out of range
        // gives 24, while a null `rgb` gives 1.
        return badArgument(optionsFieldBase + field, out.where);
    }
    return encodeTo(rgb, *options, text, capacity, out);
}

// Builds the struct from plain arguments and hands it to the same encodeTo as picturetext_encode.
// The checks are repeated here because the places they report must be counted in this call's own
// argument list.
int picturetext_encode_plain(const unsigned char rgb[PICTURETEXT_RGB_BYTES], size_t max_length,
                             double min_psnr, int exact, int effort, int threads, char* text,
                             size_t capacity, size_t* length, double* psnr, int* colours,
                             size_t* where)
{
    // The options' fields are this call's arguments from the second on.
    constexpr size_t firstField = 2;
    // Effort 0 is replaced before faultyOption sees it, so here it selects the default.
    const picturetext_options options = {max_length, min_psnr, exact,
                                         effort != 0 ? effort : Search::defaultEffort, threads};
    picturetext_result out{};
    int status = PICTURETEXT_OK;
    if (rgb == nullptr) {
        status = badArgument(1, out.where);
    } else if (const OptionField field = faultyOption(options); field != noField) {
        // Moves a field's number to its place in this call: max_length, the first field, becomes
        // 2, and effort, three fields on, becomes 5.
        status = badArgument(firstField - maxLengthField + field, out.where);
    } else if (text == nullptr && capacity != 0) {
        status = badArgument(7, out.where);
    } else {
        status = encodeTo(rgb, options, text, capacity, out);
    }
    // Every path comes through here, so each output that was asked for is written on failure too:
    // zeros after a bad argument, with `where` naming it.
    if (length != nullptr) {
        *length = out.length;
    }
    if (psnr != nullptr) {
        *psnr = out.psnr;
    }
    if (colours != nullptr) {
        *colours = out.colours;
    }
    if (where != nullptr) {
        *where = out.where;
    }
    return status;
}

int picturetext_read_text(const char* input, size_t length, char* text, size_t capacity,
                          size_t* text_length, size_t* where)
{
    // The arguments' places as this call counts them.
    size_t at = 0;
    // Checked here although picturetext_read checks the same pointers, because `text` is argument
    // 3 of this call but argument 4 of that one. With both ruled out, and a form that is in range,
    // the call below has no bad argument left to report in its own numbering.
    if (input == nullptr && length != 0) {
        at = 1;
    } else if (text == nullptr && capacity != 0) {
        at = 3;
    }
    if (at != 0) {
        if (text_length != nullptr) {
            *text_length = 0;
        }
        return badArgument(at, where != nullptr ? *where : at);
    }
    return picturetext_read(input, length, PICTURETEXT_FORM_AUTO, text, capacity, text_length,
                            nullptr, where);
}

// To learn the size needed, pass a null `text` with capacity 0: a readable input then gives
// PICTURETEXT_NO_ROOM with the byte count in `*where` and the text's length in `*text_length`.
// `*clear` becomes 1 only on full success.
int picturetext_read(const char* input, size_t length, int form, char* text, size_t capacity,
                     size_t* text_length, int* clear, size_t* where)
{
    size_t ignored = 0;
    size_t& at = where != nullptr ? *where : ignored;
    // With both pointers null, `held` and `at` name the same variable and overwrite each other.
    // That does no harm as long as the code below takes sizes from `reading` and reads neither of
    // them back.
    size_t& held = text_length != nullptr ? *text_length : ignored;
    at = 0;
    held = 0;
    if (clear != nullptr) {
        *clear = 0;
    }
    if (input == nullptr && length != 0) {
        return badArgument(1, at);
    }
    if (form < PICTURETEXT_FORM_AUTO || form > PICTURETEXT_FORM_SAFE) {
        return badArgument(3, at);
    }
    if (text == nullptr && capacity != 0) {
        return badArgument(4, at);
    }
    const Reading reading = readText({input, length}, form);
    held = reading.text.size();
    if (reading.status != PICTURETEXT_OK) {
        at = reading.where;
        return reading.status;
    }
    // The test is >= because the NUL needs a byte as well: 140 characters fit a capacity of 141
    // but not 140. It also keeps a null `text` from being written to, since its capacity must be 0
    // and no size is below that.
    if (reading.text.size() >= capacity) {
        at = reading.text.size() + 1;
        return PICTURETEXT_NO_ROOM;
    }
    std::copy(reading.text.begin(), reading.text.end(), text);
    text[reading.text.size()] = '\0';
    if (clear != nullptr) {
        *clear = reading.clear ? 1 : 0;
    }
    return PICTURETEXT_OK;
}

int picturetext_safe_text(const char* text, size_t length, int clear, char* out, size_t capacity,
                          size_t* safe_length, size_t* where)
{
    size_t ignored = 0;
    size_t& at = where != nullptr ? *where : ignored;
    size_t& written = safe_length != nullptr ? *safe_length : ignored;
    at = 0;
    written = 0;
    if (text == nullptr && length != 0) {
        return badArgument(1, at);
    }
    if (out == nullptr && capacity != 0) {
        return badArgument(4, at);
    }
    // The pixels are thrown away; decoding serves only to prove that the text is whole before it
    // is respelt. It also turns away an empty text, with decode's own status.
    unsigned char rgb[PICTURETEXT_RGB_BYTES];
    // Decode's faults can be passed on unchanged: `text` is argument 1 in both calls, and `rgb`
    // here is not null.
    if (const int status = picturetext_decode(text, length, rgb, &at); status != PICTURETEXT_OK) {
        return status;
    }
    const std::string safe = SafeForm::safeOf({text, length}, clear != 0);
    written = safe.size();
    if (safe.size() >= capacity) {
        // One more than the safe text's length, for the NUL. Nothing has been written to `out` at
        // this point, while `*safe_length` already holds the length.
        at = safe.size() + 1;
        return PICTURETEXT_NO_ROOM;
    }
    std::copy(safe.begin(), safe.end(), out);
    out[safe.size()] = '\0';
    return PICTURETEXT_OK;
}

size_t picturetext_safe_length(size_t length)
{
    // Zero is handled apart because an empty text has no safe form.
    return length != 0 ? SafeForm::safeLength(length) : 0;
}

// Unlike picturetext_read and picturetext_safe_text, which write nothing when room is short, this
// one cuts the literal to fit. A returned length of `capacity` or more means that it was cut.
size_t picturetext_cxx_literal(const char* text, size_t length, char* out, size_t capacity)
{
    const std::string literal =
        text != nullptr ? cxxLiteral(std::string_view(text, length)) : std::string();
    if (capacity != 0 && out != nullptr) {
        // One byte is kept for the NUL: a literal of 10 characters in a capacity of 4 leaves 3
        // characters and the NUL, and 10 is returned. Testing capacity for 0 first keeps `capacity
        // - 1` from wrapping round.
        const size_t written = std::min(literal.size(), capacity - 1);
        std::copy_n(literal.begin(), written, out);
        out[written] = '\0';
    }
    return literal.size();
}

int picturetext_parse_colour(const char* spelling, size_t length, long* colour)
{
    if (spelling == nullptr && length != 0) {
        return PICTURETEXT_BAD_ARGUMENT;
    }
    // An optional is needed since the automatic choice is itself a valid result, -1, so no
    // negative value could stand for a failed parse. On failure `*colour` is left as it was.
    const std::optional<long> spelt = colourSpelt({spelling, length});
    if (!spelt || colour == nullptr) {
        return PICTURETEXT_BAD_ARGUMENT;
    }
    *colour = *spelt;
    return PICTURETEXT_OK;
}

} // extern "C"
