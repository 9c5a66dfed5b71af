#include "polish.h"

#include "palette.h"
#include "polish_team.h"
#include "score.h"
#include "trials.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace picturetext {

namespace Polish {

namespace {

using PictureModel::pictureWidth;
using PictureModel::pixelCount;

// Lengths counted per polish: each is one encode of the whole picture, a
// small share of the search's passes.
constexpr int32_t maxTrials = 1024;
// A mean step and a sweep of single pixels make a round; a pixel that takes
// another colour moves that colour's mean, so a second round still finds a
// little.
constexpr int32_t maxRounds = 3;
// An escape's 24 even decisions are 3.65 characters: with less room left
// no new colour fits.
constexpr size_t escapeRoom = 4;
// New colours tried in a row that did not fit before the rest are taken not
// to either.
constexpr int32_t maxFailedColours = 4;
// A pixel shares a new colour when its input lies this many times nearer
// it (in squared error) than to the colour it has.
constexpr int32_t nearerBy = 4;
constexpr size_t maxFinalists = 4;
// A short text's pictures differ more in what the polish finds, but most of
// what the polish gains comes from its first few finalists and its first
// trials, the largest gains first. Against 8 finalists of 1024 trials each,
// measured at 32 and 64 characters on the bench's icons (one in 3) and
// photos: 2 finalists lost 0.014 to 0.036 dB for 28 % fewer instructions
// at 32, 256 trials lost 0.008 to 0.026 for 26 % fewer; 3 finalists of 384
// trials together lost 0.011 to 0.034 dB at 32 to 64 for 20 to 32 % fewer.
//
// With the narrow search's own cuts since (settings.cpp), those left the
// icons 0.05 to 0.06 dB below the search before all of them (a beam of 12
// keeping repeats, mean steps after every pass, 8 finalists of 1024 trials)
// at 32 and 48 characters, on the bench's icons and on all 214. 4 finalists
// of 640 trials brought them back to -0.018 to -0.048 dB of it at 32 to 64
// on both (photos -0.024 to +0.010), for 12 to 19 % more of the dearer
// medians; the icons' median length that reaches ThumbHash's PSNR stayed
// 39 characters. 768 trials of 3 finalists left the bench's icons 0.051 dB
// below at 32; a beam of 7 and 512 trials held them, but that median
// length grew to 40.5.
constexpr int32_t shortTextTrials = 640;

// Every colour but 0 moved to the rounded mean of the input pixels that
// took it, which is where their squared error is least.
PictureStore meanMoved(const PictureStore& input, const PictureStore& picture)
{
    const std::vector<Colour> colours = Palette::coloursWithBlack(picture);
    std::vector<Palette::ColourSum> sums(colours.size());
    std::vector<int32_t> index(pixelCount);
    for (int32_t i = 0; i < pixelCount; ++i) {
        index[i] = static_cast<int32_t>(
            std::lower_bound(colours.begin(), colours.end(), picture.pixels[i]) - colours.begin());
        sums[index[i]].add(input.pixels[i]);
    }
    std::vector<Colour> moved(colours.size(), 0);
    for (size_t k = 0; k < colours.size(); ++k) {
        if (colours[k] != 0 && sums[k].count > 0) {
            moved[k] = sums[k].mean();
        }
    }
    PictureStore result;
    for (int32_t i = 0; i < pixelCount; ++i) {
        result.pixels[i] = moved[index[i]];
    }
    return result;
}

// Where a short text's picture is runs of a few colours, a single pixel
// that leaves its run costs more than the room left; an edge moved by a
// few pixels costs little. So each part of two or more pixels at either
// end of a run, along the rows and down the columns, may take another
// colour of the picture.
void addRunEnds(const PictureStore& input, const PictureStore& picture,
                const std::vector<Colour>& colours, int32_t stride, std::vector<Move>& moves)
{
    const int32_t across = stride == 1 ? pictureWidth : 1;
    for (int32_t line = 0; line < pictureWidth; ++line) {
        for (int32_t n = 0; n < pictureWidth;) {
            const int32_t first = line * across + n * stride;
            int32_t count = 1;
            while (n + count < pictureWidth &&
                   picture.pixels[first + count * stride] == picture.pixels[first]) {
                ++count;
            }
            n += count;
            for (const Colour colour : colours) {
                int32_t head = gainOf(input, picture, first, colour);
                int32_t tail = gainOf(input, picture, first + (count - 1) * stride, colour);
                for (int32_t k = 2; k <= count; ++k) {
                    head += gainOf(input, picture, first + (k - 1) * stride, colour);
                    if (head > 0) {
                        moves.push_back({head, first, stride, k, colour});
                    }
                    // The whole run is a head already.
                    const int32_t tailFirst = first + (count - k) * stride;
                    tail += gainOf(input, picture, tailFirst, colour);
                    if (k < count && tail > 0) {
                        moves.push_back({tail, tailFirst, stride, k, colour});
                    }
                }
            }
        }
    }
}

// Tries each pixel in each colour of the picture nearer its input, and the
// ends of runs when `runEnds`, the largest gain first, while trials are
// left. Returns whether any was kept.
bool movePixels(const PictureStore& input, Polished& current, size_t maxLength, bool runEnds,
                Trials& trials, Team* team)
{
    const std::vector<Colour> colours = Palette::coloursWithBlack(current.picture);
    std::vector<Move> moves;
    for (int32_t i = 0; i < pixelCount; ++i) {
        for (const Colour colour : colours) {
            const int32_t gain = gainOf(input, current.picture, i, colour);
            if (gain > 0) {
                moves.push_back({gain, i, 1, 1, colour});
            }
        }
    }
    if (runEnds) {
        addRunEnds(input, current.picture, colours, 1, moves);
        addRunEnds(input, current.picture, colours, pictureWidth, moves);
    }
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
        if (a.gain != b.gain) {
            return a.gain > b.gain;
        }
        if (a.first != b.first) {
            return a.first < b.first;
        }
        if (a.stride != b.stride) {
            return a.stride < b.stride;
        }
        return a.count != b.count ? a.count < b.count : a.colour < b.colour;
    });
    if (team != nullptr) {
        return team->tryMoves(input, current, maxLength, runEnds, moves, trials);
    }
    bool kept = false;
    RowLengths lengths(current.picture, runEnds);
    for (const Move& move : moves) {
        if (!trials.any()) {
            break;
        }
        // Pixels may have moved already, to colours at least as near.
        const int32_t gain = gainOf(input, current.picture, move);
        if (gain <= 0) {
            continue;
        }
        trials.take();
        const size_t length = lengthWith(current.picture, lengths, move, maxLength);
        if (length != 0 && length <= maxLength) {
            keep(current, move, gain, length);
            kept = true;
            lengths.keep(move.first);
        }
    }
    return kept;
}

// Mean steps and sweeps of single pixels, while they find something.
void moveToColours(const PictureStore& input, Polished& current, size_t maxLength, bool runEnds,
                   Trials& trials, Team* team)
{
    // Once given up, a round's moves, some hundred microseconds to lay out
    // at 310 characters, would be laid out for nothing.
    for (int32_t round = 0; round < maxRounds && !trials.givenUpNow(); ++round) {
        const PictureStore moved = meanMoved(input, current.picture);
        const int64_t error = Score::squaredError(input, moved);
        if (error < current.squaredError) {
            const size_t movedLength = PictureModel::textLength(moved);
            if (movedLength != 0 && movedLength <= maxLength) {
                current = {moved, movedLength, error};
            }
        }
        if (!movePixels(input, current, maxLength, runEnds, trials, team)) {
            break;
        }
    }
}

// The pixels of `group` that `colour` brings nearer their input, given it;
// the squared error taken off.
int32_t give(const PictureStore& input, PictureStore& picture, const std::vector<int32_t>& group,
             Colour colour)
{
    int32_t gain = 0;
    for (const int32_t i : group) {
        const int32_t pixelGain = gainOf(input, picture, i, colour);
        if (pixelGain > 0) {
            gain += pixelGain;
            picture.pixels[i] = colour;
        }
    }
    return gain;
}

// Spends room the colours already in the picture could not on new ones: the
// pixel of most error that has not been tried, with the pixels whose input
// lies near its own, takes the mean of their input; when that does not fit,
// the pixel alone takes its input's colour. Returns whether any was kept.
bool addColours(const PictureStore& input, Polished& current, size_t maxLength, Trials& trials)
{
    std::vector<bool> tried(pixelCount, false);
    int32_t failures = 0;
    bool kept = false;
    while (trials.any() && failures < maxFailedColours &&
           current.length + escapeRoom <= maxLength) {
        int32_t worst = -1;
        int32_t worstError = 0;
        for (int32_t i = 0; i < pixelCount; ++i) {
            const int32_t error = Score::squaredError(input.pixels[i], current.picture.pixels[i]);
            if (!tried[i] && error > worstError) {
                worst = i;
                worstError = error;
            }
        }
        if (worst < 0) {
            break;
        }
        tried[worst] = true;
        // Those the worst pixel's input colour would bring well nearer theirs.
        const Colour own = input.pixels[worst];
        std::vector<int32_t> group;
        Palette::ColourSum sum;
        for (int32_t i = 0; i < pixelCount; ++i) {
            if (nearerBy * Score::squaredError(input.pixels[i], own) <=
                Score::squaredError(input.pixels[i], current.picture.pixels[i])) {
                group.push_back(i);
                sum.add(input.pixels[i]);
            }
        }
        const Colour shared = sum.mean();
        const auto tryGiving = [&](const std::vector<int32_t>& pixels, Colour colour) {
            trials.take();
            PictureStore trial = current.picture;
            const int32_t gain = give(input, trial, pixels, colour);
            const size_t length = gain > 0 ? PictureModel::textLength(trial) : 0;
            if (length == 0 || length > maxLength) {
                return false;
            }
            current = {trial, length, current.squaredError - gain};
            return true;
        };
        const bool fits = tryGiving(group, shared) ||
                          (group.size() > 1 && trials.any() && tryGiving({worst}, own));
        failures = fits ? 0 : failures + 1;
        kept = kept || fits;
    }
    return kept;
}

} // namespace

Polished polish(const PictureStore& input, const PictureStore& picture, size_t length,
                size_t maxLength, bool runEnds, const std::atomic<bool>* givenUp, Team* team)
{
    Polished current{picture, length, Score::squaredError(input, picture)};
    Trials trials(runEnds ? shortTextTrials : maxTrials, givenUp);
    moveToColours(input, current, maxLength, runEnds, trials, team);
    if (addColours(input, current, maxLength, trials)) {
        moveToColours(input, current, maxLength, runEnds, trials, team);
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

Finalists::Finalists(bool shortText) : shortText(shortText) {}

Polished Finalists::polished(size_t k, const PictureStore& input, size_t maxLength) const
{
    return polish(input, kept[k].picture, kept[k].length, maxLength, shortText);
}

size_t Finalists::best(const std::vector<Polished>& polished)
{
    size_t best = 0;
    for (size_t k = 1; k < polished.size(); ++k) {
        if (polished[k].squaredError < polished[best].squaredError ||
            (polished[k].squaredError == polished[best].squaredError &&
             polished[k].length < polished[best].length)) {
            best = k;
        }
    }
    return best;
}

} // namespace Polish

} // namespace picturetext
