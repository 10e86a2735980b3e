#include "platform/media/MediaFramework.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaLogging.h"

#include <cerrno>
#include <cstring>
#include <gst/gst.h>
#include <mutex>
#include <sys/prctl.h>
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

// x264 rounds each of its frame buffers up to whole 2 MB huge pages and asks for transparent huge pages
// on them; the kernel then backs the rounding too, about 25 MB of a 1080p encoder that nothing uses. With
// ordinary pages only what is written becomes resident, and the encoder runs as fast.
void keepHugePagesOff()
{
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
        qCWarning(lcMedia) << "Cannot turn transparent huge pages off:" << std::strerror(errno);
}

void loadFactory(const QByteArray& name)
{
    const auto factory = Ref<GstElementFactory>::adopt(gst_element_factory_find(name.constData()));
    if (!factory)
        return;
    const auto loaded =
        Ref<GstPluginFeature>::adopt(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory.get())));
    if (!loaded)
        qCWarning(lcMedia) << "Cannot load the element" << name << "ahead of its use";
}

} // namespace

void MediaFramework::initialize()
{
    Initialization& state = initialization();
    const std::lock_guard lock(state.mutex);
    if (state.done)
        return;
    // gst_init is idempotent and thread-safe; someone else's call before ours is harmless.
    keepHugePagesOff();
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

void MediaFramework::loadInBackground(QByteArrayList factories)
{
    DispatchQueue::global().async([factories = std::move(factories)] {
        initialize();
        for (const QByteArray& name : factories)
            loadFactory(name);
    });
}

} // namespace platform
