// The two targets a caller asks for, the best text within a length and the
// shortest that reaches a quality, built from the bisections of lambda, the
// reseeded palettes on threads and the polish.
#include "search.h"

#include "bisection.h"
#include "palette.h"
#include "palette_view.h"
#include "parallel.h"
#include "polish.h"
#include "polish_beside.h"
#include "reseed_palettes.h"
#include "score.h"
#include "settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace picturetext {

namespace Search {

namespace {

using Score::maxLambda;

Encoding finish(const PictureStore& input, const Candidate& best)
{
    Encoding encoding{.picture = best.picture,
                      .text = {},
                      .squaredError = best.error,
                      .colours = colourCount(best.picture),
                      .bits = best.bits};
    if (best.length > 0) {
        PictureModel::encodeExactly(best.picture, encoding.text);
    } else {
        encoding.picture = PictureStore{};
        encoding.squaredError = Score::squaredError(input, encoding.picture);
        encoding.colours = 1;
    }
    return encoding;
}

// The two targets' orders of candidates: least error first, then shortest;
// shortest first, then least error.
using Order = bool (*)(const Candidate&, const Candidate&);
bool closer(const Candidate& a, const Candidate& b)
{
    return a.error < b.error || (a.error == b.error && a.length < b.length);
}
bool shorter(const Candidate& a, const Candidate& b)
{
    return a.length < b.length || (a.length == b.length && a.error < b.error);
}

// The size of reseed r's palette around a best picture of `colours`
// colours: as many, one more, one fewer, two more and so on.
int32_t reseedSize(int32_t colours, int32_t r)
{
    return colours + (r % 2 == 1 ? (r + 1) / 2 : -(r / 2));
}

// Work for a thread the first bisection no longer needs: the palettes the
// `count` reseeds will start from, in their order, for as many colours as
// the best picture met so far has, which the best at its end most often has
// too. All of them, not only as many as there are threads: a palette made
// here is one the thread that runs its reseed need not make then. On two
// threads at 310 characters the benchmarks' photo took 11.6 ms rather than
// 11.9 (medians of 31 runs alternating).
class PalettesAhead {
public:
    PalettesAhead(const Best<Order>& best, ReseedPalettes& palettes, int32_t count)
        : best(best), palettes(palettes), count(count)
    {
    }
    // Under the bisection's lock, which the best is offered under.
    int32_t pick() const
    {
        const int32_t colours = count > 0 ? colourCount(best.get().picture) : 0;
        for (int32_t r = 0; r < count; ++r) {
            if (const int32_t size = reseedSize(colours, r); palettes.unmade(size)) {
                return size;
            }
        }
        return 0;
    }
    void make(int32_t size) const { palettes.get(size); }

private:
    const Best<Order>& best;
    ReseedPalettes& palettes;
    int32_t count;
};

// Mean steps after every first pass: a first bisection spans the whole
// range of lambda, and at the lowest efforts, which take few of its steps,
// the mean steps of steps far from the length make most of what is found.
const auto everyStep = [](const Candidate&) { return true; };

} // namespace

int32_t colourCount(const PictureStore& picture)
{
    return static_cast<int32_t>(Palette::distinctColours(picture).size());
}

size_t shortestTextLength()
{
    static const size_t length = PictureModel::textLength(PictureStore{});
    return length;
}

namespace {

// The best text within maxLength, its parts on `workers`.
Encoding within(const PictureStore& input, size_t maxLength, int32_t effortLevel, Workers& workers)
{
    Best best(closer);
    // The few best met, for the polish at the end; a short text's polish
    // also moves the ends of runs.
    const bool shortText = maxLength <= narrowBudget;
    Polish::Finalists finalists(shortText);
    auto consider = [&](const Candidate& candidate) {
        if (candidate.length != 0 && candidate.length <= maxLength) {
            best.offer(candidate);
            finalists.offer(candidate.picture, candidate.length, candidate.error);
        }
    };
    if (maxLength < shortestTextLength()) {
        return finish(input, best.get());
    }
    consider({PictureStore{}, shortestTextLength(), Score::squaredError(input, PictureStore{})});
    consider({input, PictureModel::textLength(input), 0});
    if (best.get().error == 0) {
        return finish(input, best.get());
    }
    const int32_t level = std::clamp(effortLevel, 1, maxEffort);
    // The levels up to the default are stages of one search, each going on
    // where the one below stopped; those above it go on from the default's.
    const int32_t searched = std::min(level, defaultEffort);
    const Effort effort = effortFor(searched, maxLength);
    const auto fits = [maxLength](const Candidate& candidate) {
        return candidate.length <= maxLength;
    };
    const auto worthMeanSteps = [maxLength](const Effort& with) {
        return [&with, maxLength](const Candidate& candidate) {
            return meanStepsFollow(with, candidate.length, maxLength);
        };
    };
    // What this level returns, and the levels below it when they are nested
    // in it: the best of every level's end.
    Best result(closer);
    // Polishes made beside the last reseed (see below); a picture's polish
    // depends on nothing but the picture.
    std::optional<PolishBeside> beside;
    // Every picture polished at a level's end, with what its polish gave:
    // each level above the default polishes again at its end, most often
    // some of the same pictures.
    std::vector<std::pair<PictureStore, Polish::Polished>> polishedBefore;
    const auto polishOnce = [&](const PictureStore& picture, auto&& polishing) {
        for (const auto& [before, polished] : polishedBefore) {
            if (before == picture) {
                return polished;
            }
        }
        return polishing();
    };
    const auto remember = [&](const PictureStore& picture, const Polish::Polished& polished) {
        for (const auto& before : polishedBefore) {
            if (before.first == picture) {
                return;
            }
        }
        polishedBefore.emplace_back(picture, polished);
    };
    const auto polishBest = [&](const Candidate& candidate) {
        if (const Polish::Polished* made = beside ? beside->find(candidate) : nullptr) {
            return *made;
        }
        return polishOnce(candidate.picture, [&] {
            return Polish::polish(input, candidate.picture, candidate.length, maxLength, shortText);
        });
    };
    const auto levelEnds = [&](const Effort& ended) {
        result.offer(best.get());
        std::vector<Polish::Polished> each;
        if (ended.polishing == Polishing::best) {
            each.push_back(polishBest(best.get()));
            remember(best.get().picture, each.back());
        } else if (ended.polishing == Polishing::finalists) {
            // Each finalist on its own thread when there are threads.
            each.resize(finalists.size());
            inParallel(static_cast<int32_t>(each.size()), &workers, [&](int32_t k) {
                each[k] = polishOnce(finalists.picture(k),
                                     [&] { return finalists.polished(k, input, maxLength); });
            });
            for (size_t k = 0; k < each.size(); ++k) {
                remember(finalists.picture(k), each[k]);
            }
        } else {
            return;
        }
        const Polish::Polished& polished = each[Polish::Finalists::best(each)];
        // The polish moved pixels the search's passes did not count.
        if (polished.squaredError < result.get().error) {
            result.offer({polished.picture, polished.length, polished.squaredError, 0});
        }
    };
    const PaletteView seed(input, Palette::seed(input), &workers);
    // Each reseed's palette is made once: the levels above the default
    // reseed most of the same sizes again.
    ReseedPalettes palettes(input, seed);
    PalettesAhead ahead(best, palettes, effort.reseeds);
    // Lambda 1 is taken to give too long a text, the largest too short a one.
    // The stages weigh nothing of their own between the steps of the first
    // bisection, so the level's steps run as one walk, in which a step may
    // start before the one before it ends.
    const Bracket found =
        bisect(input, seed, effort, {1, maxLambda}, 0, effort.bisectionSteps, true, fits, everyStep,
               consider, maxLength < shortBudget ? 0 : locatingSteps, &workers, ahead);
    // The seed's colours suit a picture of all of them; one of as many
    // colours as the best picture has suits it better. Narrower bisections
    // around the lambda found start from such seeds, of that many colours,
    // one more, one fewer, two more and so on: reseed r's best into `into`.
    // Given the best of the others, `beside` is asked to polish the best of
    // all as it changes.
    const auto reseedOne = [&](const Effort& with, int32_t colours, int32_t r, decltype(best)& into,
                               const decltype(best)* others = nullptr) {
        const PaletteView* from = palettes.get(reseedSize(colours, r));
        if (from == nullptr) {
            return;
        }
        const Bracket around = {std::max<int64_t>(1, found.hi / reseedBracket),
                                std::min(maxLambda, found.hi * reseedBracket)};
        bisect(input, *from, with, around, 0, with.reseedSteps, true, fits, worthMeanSteps(with),
               [&](const Candidate& candidate) {
                   if (candidate.length <= maxLength) {
                       into.offer(candidate);
                       if (others != nullptr) {
                           Best all = *others;
                           all.offer(into.get());
                           beside->want(all.get());
                       }
                   }
               });
    };
    std::vector<decltype(best)> reseeded;
    int32_t reseedsWeighed = 0;
    for (int32_t stage = 1; stage <= searched; ++stage) {
        const Effort stageEffort = effortFor(stage, maxLength);
        // The reseeds run each on its own thread when there are threads;
        // their bests are merged in order.
        if (stageEffort.reseeds > 0 && reseeded.empty() && best.get().error > 0) {
            const int32_t colours = colourCount(best.get().picture);
            reseeded.assign(effort.reseeds, decltype(best)(closer));
            const auto reseed = [&](int32_t r) { reseedOne(effort, colours, r, reseeded[r]); };
            // The last reseed seldom beats the others (about one picture in
            // four at 310 characters): with threads, the best met is
            // polished beside it, the others' best to start with, and the
            // last reseed's own once it beats that.
            const int32_t last = effort.reseeds - 1;
            const bool polishBeside =
                effort.polishing == Polishing::best && last > 0 && workers.threads() > 1;
            if (polishBeside) {
                // The last reseed's palette is made by the first thread to
                // run out of reseeds, not by the last reseed once they have
                // all ended: on two threads at 310 characters the benchmarks'
                // photo otherwise left one idle for 0.5 ms, as long as the
                // palette takes to make.
                inParallel(last + 1, &workers, [&](int32_t r) {
                    if (r < last) {
                        reseed(r);
                    } else {
                        palettes.get(reseedSize(colours, last));
                    }
                });
                Best others = best;
                for (int32_t r = 0; r < last; ++r) {
                    others.offer(reseeded[r].get());
                }
                beside.emplace(input, maxLength, shortText, others.get());
                inParallel(2, &workers, [&](int32_t k) {
                    if (k == 1) {
                        beside->serve();
                        return;
                    }
                    try {
                        reseedOne(effort, colours, last, reseeded[last], &others);
                    } catch (...) {
                        beside->searched();
                        throw;
                    }
                    beside->searched();
                    // Then this thread helps the polish of the last best.
                    beside->help();
                });
            } else {
                inParallel(effort.reseeds, &workers, reseed);
            }
        }
        for (; reseedsWeighed < stageEffort.reseeds &&
               reseedsWeighed < static_cast<int32_t>(reseeded.size());
             ++reseedsWeighed) {
            consider(reseeded[reseedsWeighed].get());
        }
        levelEnds(stageEffort);
    }
    // Each level above the default is the one below it and then as much
    // again: reseeds with a wider beam around the same lambda, weighed with
    // all that was found before, and a polish at its end.
    for (int32_t stage = defaultEffort + 1; stage <= level; ++stage) {
        const Effort rung = effortFor(stage, maxLength);
        if (best.get().error > 0) {
            const int32_t colours = colourCount(best.get().picture);
            std::vector<decltype(best)> bests(rung.reseeds, decltype(best)(closer));
            inParallel(rung.reseeds, &workers,
                       [&](int32_t r) { reseedOne(rung, colours, r, bests[r]); });
            for (const auto& reseededBest : bests) {
                consider(reseededBest.get());
            }
        }
        levelEnds(rung);
    }
    return finish(input, result.get());
}

} // namespace

Encoding encodeWithin(const PictureStore& input, size_t maxLength, int32_t effort, int32_t threads)
{
    Workers workers(threads);
    return within(input, maxLength, effort, workers);
}

Encoding encodeReaching(const PictureStore& input, int64_t maxSquaredError, int32_t effort,
                        int32_t threads)
{
    Workers workers(threads);
    Best best(shorter);
    // The closest met, for saying how near the search came when nothing
    // reaches the target.
    Best closest(closer);
    auto consider = [&](const Candidate& candidate) {
        closest.offer(candidate);
        if (candidate.error <= maxSquaredError) {
            best.offer(candidate);
        }
    };
    consider({PictureStore{}, shortestTextLength(), Score::squaredError(input, PictureStore{})});
    if (best.get().length == 0) {
        consider({input, PictureModel::textLength(input), 0});
        // A target that only the picture itself meets, when it has no text,
        // is still searched for, so that the closest said is the nearest
        // the search comes and not the blank picture.
        if (maxSquaredError > 0 || best.get().length == 0) {
            // The settings of a text of ordinary length: a target in
            // decibels says nothing of how short the text will be.
            const Effort reaching = effortFor(effort, defaultLength);
            // Lambda 1 is taken to reach the target, the largest not to.
            bisect(
                input, PaletteView(input, Palette::seed(input)), reaching, {1, maxLambda}, 0,
                reaching.bisectionSteps, false,
                [maxSquaredError](const Candidate& candidate) {
                    return candidate.error <= maxSquaredError;
                },
                everyStep, consider, locatingSteps, &workers);
        }
        // One lambda from one palette reaches the target at some length;
        // the whole search within a length, with its reseeds and polish,
        // often reaches it at a shorter one. The length is bisected between
        // the shortest text, which does not reach, and the shortest found.
        size_t lo = shortestTextLength();
        while (best.get().length > lo + 1) {
            const size_t length = lo + (best.get().length - lo) / 2;
            const Encoding found = within(input, length, effort, workers);
            consider({found.picture, found.text.size(), found.squaredError, found.bits});
            if (found.squaredError > maxSquaredError) {
                lo = length;
            }
        }
    }
    Encoding encoding = finish(input, best.get());
    if (best.get().length == 0) {
        encoding.closestSquaredError = closest.get().error;
        encoding.closestLength = closest.get().length;
    }
    return encoding;
}

double psnr(int64_t squaredError)
{
    if (squaredError == 0) {
        return std::numeric_limits<double>::infinity();
    }
    constexpr double peak = Score::maxSquaredError;
    return 10.0 * std::log10(peak / static_cast<double>(squaredError));
}

int64_t squaredErrorFor(double decibels)
{
    constexpr double peak = Score::maxSquaredError;
    const double error = peak / std::pow(10.0, decibels / 10.0);
    if (!(error < static_cast<double>(std::numeric_limits<int64_t>::max()))) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(std::floor(error));
}

} // namespace Search

} // namespace picturetext