// The last steps of the search: small changes to a chosen picture that lower
// its squared error while its text stays within a length.
//
// The search's passes pick every pixel's slot at once under one lambda; what
// they leave is a picture whose colours need not sit at the mean of the
// pixels that took them, and whose text is often a few characters short of
// the length allowed. The polish moves each colour to that mean (an escape's
// 24 bits cost the same whatever the colour, so the text keeps its length
// unless a rounding of the coder's range moves one digit), then spends what
// room is left on single pixels (and, for a short text, on the ends of
// runs), the largest gain first, each taking another colour already in the
// picture. Room that still leaves an escape's worth goes on new colours,
// each for the pixel of most error and those of its input's colour or near
// it. Every change is checked by counting the text's length again, and kept
// only when it lowers the squared error and the text still fits. All in
// integers: the same input gives the same picture on every target.
#pragma once

#include "picture_model.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace picturetext {

namespace Polish {

class Team;

struct Polished {
    PictureStore picture;
    size_t length;        // of its text
    int64_t squaredError; // against the input
};

// `picture`, whose text has `length` characters, improved while its text
// stays within `maxLength`; unchanged when no change helps. With `runEnds`,
// a short text's polish, the pixels at either end of a run may also move
// together, and fewer trials are counted. Once `givenUp` is set, the polish
// ends as soon as it can, with a picture no one should use. The threads that
// help `team`, if given, try its changes ahead of it; the picture is the
// same as without them.
Polished polish(const PictureStore& input, const PictureStore& picture, size_t length,
                size_t maxLength, bool runEnds, const std::atomic<bool>* givenUp = nullptr,
                Team* team = nullptr);

// The few pictures of least squared error a search met within its length.
// The polish gains more on some than on others, so the best of them
// polished need not be the best of them unpolished.
class Finalists {
public:
    // For a short text, each is polished with run ends.
    explicit Finalists(bool shortText);
    void offer(const PictureStore& picture, size_t length, int64_t squaredError);
    size_t size() const { return kept.size(); }
    const PictureStore& picture(size_t k) const { return kept[k].picture; }
    // Finalist k polished within `maxLength`. Each is polished apart from
    // the others, so that they may be polished side by side.
    Polished polished(size_t k, const PictureStore& input, size_t maxLength) const;
    // Which of the finalists polished, in the finalists' order, is best:
    // least error, then shortest, then first; at least one.
    static size_t best(const std::vector<Polished>& polished);

private:
    bool shortText;
    std::vector<Polished> kept; // least error first, then shortest; no repeats
};

} // namespace Polish

} // namespace picturetext
