#include "platform/core/DispatchQueue.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

bool isLoaded(const char* factory)
{
    const auto feature =
        Ref<GstPluginFeature>::adopt(gst_registry_lookup_feature(gst_registry_get(), factory));
    const auto plugin =
        feature ? Ref<GstPlugin>::adopt(gst_plugin_feature_get_plugin(feature.get())) : Ref<GstPlugin>();
    return plugin && gst_plugin_is_loaded(plugin.get());
}

} // namespace

// An element no other test makes, so that its library is not loaded before; a name this machine lacks
// is passed over.
TEST(MediaFramework, LoadsTheLibrariesOfElementsOnAWorker)
{
    MediaFramework::initialize();
    ASSERT_FALSE(isLoaded("wavenc"));
    MediaFramework::loadInBackground({"no-such-element", "wavenc"});
    ASSERT_TRUE(DispatchQueue::waitForWorkers(std::chrono::seconds(10)));
    EXPECT_TRUE(isLoaded("wavenc"));
}
