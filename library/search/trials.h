// What a polish's trials share, alone or on several threads: the lengths
// still to count, a picture's length after a change of a few pixels, and
// the changes themselves.
#pragma once

#include "picture_model.h"
#include "polish.h"
#include "score.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace picturetext {

namespace Polish {

// The lengths a polish may still count, until they run out or the polish
// is given up.
class Trials {
public:
    Trials(int32_t left, const std::atomic<bool>* givenUp) : left(left), givenUp(givenUp) {}
    bool any() const { return left > 0 && !givenUpNow(); }
    void take() { --left; }
    // Whether the polish is given up: what it would make is no longer
    // wanted.
    bool givenUpNow() const
    {
        return givenUp != nullptr && givenUp->load(std::memory_order_relaxed);
    }

private:
    int32_t left;
    const std::atomic<bool>* givenUp;
};

// The text length of a picture that changes a pixel at a time. The coder's
// state is kept before every row, as far as the picture is known unchanged,
// so that a trial encodes only from the row of the pixel it changed.
class RowLengths {
public:
    // With `rowByRow`, a trial stops at the first row after which its
    // text has outgrown the length.
    RowLengths(const PictureStore& picture, bool rowByRow) : picture(picture), rowByRow(rowByRow) {}

    // The length of `picture`, which differs from the last one kept only
    // from pixel `changed` on; 0 when a colour would need a 97th slot, and
    // any length above `maxLength` once the text is known to exceed it.
    size_t length(int32_t changed, size_t maxLength)
    {
        const int32_t row = changed / PictureModel::pictureWidth;
        for (; known <= row; ++known) {
            State& next = states[known] = states[known - 1];
            PictureModel::encodePixels(next.counter, next.slots, picture,
                                       (known - 1) * PictureModel::pictureWidth,
                                       known * PictureModel::pictureWidth);
        }
        State state = states[row];
        // Digits once written stay: a trial whose text has outgrown the
        // length already is rejected without coding the rows left, which
        // is where most trials of a short text end. A longer text's trials
        // mostly do not fit either (nine in ten at 310 characters), but
        // outgrow the length only in its last rows: a check at every row
        // cost 1 % more at 100 characters than it saved.
        for (int32_t from = row * PictureModel::pictureWidth; from < PictureModel::pixelCount;) {
            const int32_t to =
                rowByRow ? from + PictureModel::pictureWidth : PictureModel::pixelCount;
            if (PictureModel::encodePixels(state.counter, state.slots, picture, from, to) != to) {
                return 0;
            }
            if (state.counter.length > maxLength) {
                return state.counter.length;
            }
            from = to;
        }
        finish(state.counter);
        return state.counter.length;
    }

    // The picture as it stands is kept, changed from pixel `changed` on.
    void keep(int32_t changed)
    {
        known = std::min(known, changed / PictureModel::pictureWidth + 1);
    }

private:
    struct State {
        RangeCounter counter;
        CandidateSlots slots;
    };
    static constexpr int32_t rows = PictureModel::pixelCount / PictureModel::pictureWidth;
    const PictureStore& picture;
    bool rowByRow;
    // states[r] stands before row r; those below `known` are up to date.
    std::array<State, rows> states{};
    int32_t known = 1;
};

// Some pixels taking one colour: `count` of them from `first` on, a step of
// `stride` apart.
struct Move {
    int32_t gain; // the squared error it takes off
    int32_t first;
    int32_t stride; // 1 along a row, pictureWidth down a column
    int32_t count;
    Colour colour;
};

inline int32_t gainOf(const PictureStore& input, const PictureStore& picture, int32_t i,
                      Colour colour)
{
    return Score::squaredError(input.pixels[i], picture.pixels[i]) -
           Score::squaredError(input.pixels[i], colour);
}

// The squared error `move` takes off `picture` as it stands.
inline int32_t gainOf(const PictureStore& input, const PictureStore& picture, const Move& move)
{
    int32_t gain = 0;
    for (int32_t n = 0; n < move.count; ++n) {
        gain += gainOf(input, picture, move.first + n * move.stride, move.colour);
    }
    return gain;
}

// Makes `move` in `picture`.
inline void make(PictureStore& picture, const Move& move)
{
    for (int32_t n = 0; n < move.count; ++n) {
        picture.pixels[move.first + n * move.stride] = move.colour;
    }
}

// Keeps `move` in `current`: it takes `gain` off the squared error and
// leaves a text of `length`.
inline void keep(Polished& current, const Move& move, int32_t gain, size_t length)
{
    make(current.picture, move);
    current.length = length;
    current.squaredError -= gain;
}

// The length `lengths` counts for its picture, `picture`, with `move` made,
// as RowLengths::length; `picture` is left as it was.
inline size_t lengthWith(PictureStore& picture, RowLengths& lengths, const Move& move,
                         size_t maxLength)
{
    std::array<Colour, PictureModel::pictureWidth> was{};
    for (int32_t n = 0; n < move.count; ++n) {
        was[n] = picture.pixels[move.first + n * move.stride];
    }
    make(picture, move);
    const size_t length = lengths.length(move.first, maxLength);
    for (int32_t n = 0; n < move.count; ++n) {
        picture.pixels[move.first + n * move.stride] = was[n];
    }
    return length;
}

} // namespace Polish

} // namespace picturetext
