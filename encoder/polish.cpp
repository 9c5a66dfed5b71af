#include "polish.h"

#include "palette.h"
#include "score.h"

#include <algorithm>
#include <array>
#include <vector>

namespace picturetext {

namespace Polish {

namespace {

using PictureModel::pictureWidth;
using PictureModel::pixelCount;
constexpr int32_t channels = PictureModel::channelCount;

// Lengths counted per polish: each is one encode of the whole picture, a
// small share of the search's passes.
constexpr int32_t maxTrials = 1024;
// A mean step and a sweep of single pixels make a round; a pixel that takes
// another colour moves that colour's mean, so a second round still finds a
// little.
constexpr int32_t maxRounds = 3;
constexpr size_t maxFinalists = 4;

// Every colour but 0 moved to the rounded mean of the input pixels that
// took it, which is where their squared error is least.
PictureStore meanMoved(const PictureStore& input, const PictureStore& picture)
{
    const std::vector<Colour> colours = Palette::coloursWithBlack(picture);
    std::vector<std::array<int64_t, channels + 1>> sums(colours.size()); // channels, count
    std::vector<int32_t> index(pixelCount);
    for (int32_t i = 0; i < pixelCount; ++i) {
        index[i] = static_cast<int32_t>(
            std::lower_bound(colours.begin(), colours.end(), picture.pixels[i]) - colours.begin());
        for (int32_t c = 0; c < channels; ++c) {
            sums[index[i]][c] += PictureModel::channel(input.pixels[i], c);
        }
        ++sums[index[i]][channels];
    }
    std::vector<Colour> moved(colours.size(), 0);
    for (size_t k = 0; k < colours.size(); ++k) {
        const int64_t count = sums[k][channels];
        if (colours[k] == 0 || count == 0) {
            continue;
        }
        int32_t mean[channels];
        for (int32_t c = 0; c < channels; ++c) {
            mean[c] = static_cast<int32_t>((sums[k][c] + count / 2) / count);
        }
        moved[k] = PictureModel::colourOf(mean[0], mean[1], mean[2]);
    }
    PictureStore result;
    for (int32_t i = 0; i < pixelCount; ++i) {
        result.pixels[i] = moved[index[i]];
    }
    return result;
}

// The text length of a picture that changes a pixel at a time. The coder's
// state is kept before every row, as far as the picture is known unchanged,
// so that a trial encodes only from the row of the pixel it changed.
class RowLengths {
public:
    explicit RowLengths(const PictureStore& picture) : picture(picture) {}

    // The length of `picture`, which differs from the last one kept only
    // from pixel `changed` on; 0 when a colour would need a 97th slot.
    size_t length(int32_t changed)
    {
        const int32_t row = changed / pictureWidth;
        for (; known <= row; ++known) {
            State& next = states[known] = states[known - 1];
            PictureModel::encodePixels(next.encoder, next.slots, picture,
                                       (known - 1) * pictureWidth, known * pictureWidth);
        }
        State state = states[row];
        if (PictureModel::encodePixels(state.encoder, state.slots, picture, row * pictureWidth,
                                       pixelCount) != pixelCount) {
            return 0;
        }
        finish(state.encoder);
        return state.encoder.length;
    }

    // The picture as it stands is kept, changed from pixel `changed` on.
    void keep(int32_t changed) { known = std::min(known, changed / pictureWidth + 1); }

private:
    struct State {
        RangeEncoder encoder{nullptr, 0};
        CandidateSlots slots;
    };
    static constexpr int32_t rows = pixelCount / pictureWidth;
    const PictureStore& picture;
    // states[r] stands before row r; those below `known` are up to date.
    std::array<State, rows> states{};
    int32_t known = 1;
};

struct Move {
    int32_t gain; // the squared error it takes off
    int32_t pixel;
    Colour colour;
};

// Tries each pixel in the colour of the picture nearest its input, the
// largest gain first, while trials are left. Returns whether any was kept.
bool movePixels(const PictureStore& input, Polished& current, size_t maxLength, int32_t& trialsLeft)
{
    const std::vector<Colour> colours = Palette::coloursWithBlack(current.picture);
    std::vector<Move> moves;
    for (int32_t i = 0; i < pixelCount; ++i) {
        const Colour pixel = input.pixels[i];
        const int32_t now = Score::squaredError(pixel, current.picture.pixels[i]);
        for (const Colour colour : colours) {
            const int32_t gain = now - Score::squaredError(pixel, colour);
            if (gain > 0) {
                moves.push_back({gain, i, colour});
            }
        }
    }
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
        if (a.gain != b.gain) {
            return a.gain > b.gain;
        }
        return a.pixel != b.pixel ? a.pixel < b.pixel : a.colour < b.colour;
    });
    bool kept = false;
    RowLengths lengths(current.picture);
    for (const Move& move : moves) {
        if (trialsLeft == 0) {
            break;
        }
        Colour& pixel = current.picture.pixels[move.pixel];
        const Colour was = pixel;
        // A pixel may have moved already, to a colour at least as near.
        const int32_t gain = Score::squaredError(input.pixels[move.pixel], was) -
                             Score::squaredError(input.pixels[move.pixel], move.colour);
        if (gain <= 0) {
            continue;
        }
        --trialsLeft;
        pixel = move.colour;
        const size_t length = lengths.length(move.pixel);
        if (length != 0 && length <= maxLength) {
            current.length = length;
            current.squaredError -= gain;
            kept = true;
            lengths.keep(move.pixel);
        } else {
            pixel = was;
        }
    }
    return kept;
}

} // namespace

Polished polish(const PictureStore& input, const PictureStore& picture, size_t length,
                size_t maxLength)
{
    Polished current{picture, length, Score::squaredError(input, picture)};
    int32_t trialsLeft = maxTrials;
    for (int32_t round = 0; round < maxRounds; ++round) {
        const PictureStore moved = meanMoved(input, current.picture);
        const int64_t error = Score::squaredError(input, moved);
        if (error < current.squaredError) {
            const size_t movedLength = PictureModel::textLength(moved);
            if (movedLength != 0 && movedLength <= maxLength) {
                current = {moved, movedLength, error};
            }
        }
        if (!movePixels(input, current, maxLength, trialsLeft)) {
            break;
        }
    }
    return current;
}

void Finalists::offer(const PictureStore& picture, size_t length, int64_t squaredError)
{
    const auto before = [](const Polished& a, const Polished& b) {
        return a.squaredError != b.squaredError ? a.squaredError < b.squaredError
                                                : a.length < b.length;
    };
    const Polished offered{picture, length, squaredError};
    const auto at = std::upper_bound(kept.begin(), kept.end(), offered, before);
    if (at == kept.end() && kept.size() == maxFinalists) {
        return;
    }
    for (const Polished& finalist : kept) {
        if (finalist.picture == picture) {
            return;
        }
    }
    kept.insert(at, offered);
    if (kept.size() > maxFinalists) {
        kept.pop_back();
    }
}

Polished Finalists::best(const PictureStore& input, size_t maxLength) const
{
    Polished best = polish(input, kept.front().picture, kept.front().length, maxLength);
    for (size_t k = 1; k < kept.size(); ++k) {
        const Polished polished = polish(input, kept[k].picture, kept[k].length, maxLength);
        if (polished.squaredError < best.squaredError ||
            (polished.squaredError == best.squaredError && polished.length < best.length)) {
            best = polished;
        }
    }
    return best;
}

} // namespace Polish

} // namespace picturetext
