// The palettes the reseeds start from, each made once: by the reseed that
// needs it first, or ahead of it by a thread of the first bisection that has
// nothing else to do.
#pragma once

#include "palette.h"
#include "palette_view.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace picturetext {

namespace Search {

class ReseedPalettes {
public:
    ReseedPalettes(const PictureStore& input, const PaletteView& seed) : input(input), seed(seed) {}

    // The view of the input's cluster of `size` colours, made here unless
    // made or being made elsewhere.
    const PaletteView& get(int32_t size)
    {
        std::unique_lock<std::mutex> held(lock);
        Slot& slot = slots[size];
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
        return *slot.view;
    }

    // Whether the cluster of `size` colours is neither made nor being made.
    bool unmade(int32_t size)
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = slots.find(size);
        return found == slots.end() || (!found->second.view && !found->second.making);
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
    std::map<int32_t, Slot> slots; // by size; a slot stays where it is made
};

} // namespace Search

} // namespace picturetext
