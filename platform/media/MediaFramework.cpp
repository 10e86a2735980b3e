#include "platform/media/MediaFramework.h"

#include <gst/gst.h>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Initialization {
    std::recursive_mutex mutex;
    bool done = false;
    std::vector<std::function<void()>> pending;
};

Initialization& initialization()
{
    static Initialization* const state = new Initialization;
    return *state;
}

} // namespace

void MediaFramework::initialize()
{
    Initialization& state = initialization();
    const std::lock_guard lock(state.mutex);
    if (state.done)
        return;
    // gst_init is idempotent and thread-safe; someone else's call before ours is harmless.
    gst_init(nullptr, nullptr);
    state.done = true;
    for (const auto& work : std::exchange(state.pending, {}))
        work();
}

void MediaFramework::whenInitialized(std::function<void()> work)
{
    Initialization& state = initialization();
    {
        const std::lock_guard lock(state.mutex);
        if (!state.done) {
            state.pending.push_back(std::move(work));
            return;
        }
    }
    work();
}

} // namespace platform
