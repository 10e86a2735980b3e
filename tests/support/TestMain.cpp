#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Every test binary runs with a QApplication on the offscreen platform, so window and main-queue tests
// need no display, and with a private GStreamer registry, so no test depends on the user's plugin cache.
// Sound goes to the PulseServer fixture's private server, never to the user's own.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("GST_REGISTRY", QMO_BUILD_DIR "/gst-registry.bin", 0);
    setenv("PULSE_SERVER", "unix:" QMO_BUILD_DIR "/pulse-fixture/runtime/native", 1);
    setenv("PULSE_RUNTIME_PATH", QMO_BUILD_DIR "/pulse-fixture/runtime", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
