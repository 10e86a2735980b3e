// The application's engine module with the tests' camera among the devices: the benchmark puts it in
// place of the bundle's own. The camera is registered when the engine first starts GStreamer, not
// before: that start is part of the launch.
#include "app/StandardApplicationEngine.h"
#include "platform/media/MediaFramework.h"
#include "tests/support/TestCameraProvider.h"

extern "C" __attribute__((visibility("default"))) ApplicationEngine* quillmoteApplicationEngine()
{
    static const bool cameraRegistered = [] {
        platform::MediaFramework::whenInitialized([] { qmotest::TestCameraProvider::registerProvider(); });
        return true;
    }();
    static StandardApplicationEngine engine;
    Q_UNUSED(cameraRegistered);
    return &engine;
}
