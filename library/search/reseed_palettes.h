// The palettes the reseeds start from, each made once: by the reseed that
// needs it first, or ahead of it by a thread of the first bisection that has
// nothing else to do.
#pragma once

#include "palette.h"
#include "palette_view.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace picturetext {

namespace Search {

class ReseedPalettes {
public:
    ReseedPalettes(const PictureStore& input, const PaletteView& seed) : input(input), seed(seed) {}

    // The view of the input's cluster of `size` colours, made here unless
    // made or being made elsewhere; none for a size below one, which a
    // reseed of fewer colours than the best picture's can ask for.
    const PaletteView* get(int32_t size)
    {
        if (size < 1) {
            return nullptr;
        }
        std::unique_lock<std::mutex> held(lock);
        const auto at = static_cast<size_t>(size);
        if (at >= slots.size()) {
            slots.resize(at + 1);
        }
        if (!slots[at]) {
            slots[at] = std::make_unique<Slot>();
        }
        Slot& slot = *slots[at];
        made.wait(held, [&] { return !slot.making; });
        if (!slot.view) {
            slot.making = true;
            held.unlock();
            try {
                PaletteView view(seed, Palette::cluster(input, size));
                held.lock();
                slot.view.emplace(std::move(view));
            } catch (...) {
                held.lock();
                slot.making = false;
                made.notify_all();
                throw;
            }
            slot.making = false;
            made.notify_all();
        }
        return &*slot.view;
    }

    // Whether the cluster of `size` colours, one at least, is neither made
    // nor being made.
    bool unmade(int32_t size)
    {
        if (size < 1) {
            return false;
        }
        const std::lock_guard<std::mutex> hold(lock);
        const auto at = static_cast<size_t>(size);
        return at >= slots.size() || !slots[at] || (!slots[at]->view && !slots[at]->making);
    }

private:
    const PictureStore& input;
    const PaletteView& seed;
    std::mutex lock;
    std::condition_variable made;
    struct Slot {
        std::optional<PaletteView> view;
        bool making = false;
    };
    // By size; a slot stays where it is made. Not a std::map, whose
    // std::piecewise_construct the shared library would export.
    std::vector<std::unique_ptr<Slot>> slots;
};

} // namespace Search

} // namespace picturetext
