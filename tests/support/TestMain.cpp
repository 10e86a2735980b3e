#include "platform/core/DispatchQueue.h"
#include "tests/support/GstLeakCheck.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Fails the process when a GStreamer object outlives the tests. The application object is gone by now,
// so process-wide holders (the device registry) have released theirs on its way out.
int checkGStreamerLeaks()
{
    if (!gst_is_initialized())
        return 0;
    // Work a test left to the workers (a writer warming its encoders) must not make or free objects
    // while the leak tracer lists them.
    if (!platform::DispatchQueue::waitForWorkers(std::chrono::milliseconds(10000)))
        std::fprintf(stderr, "The workers were still busy at the end of the tests\n");
    // A streaming thread drops its last reference to its task just after the join, so an object still
    // alive is looked at again until it goes or the deadline passes.
    auto alive = qmotest::GstLeakCheck::liveObjects();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (alive && !alive->isEmpty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        alive = qmotest::GstLeakCheck::liveObjects();
    }
    if (alive && !alive->isEmpty()) {
        std::fprintf(stderr, "GStreamer objects left alive at the end of the tests:\n");
        for (const auto& object : *alive)
            std::fprintf(stderr, "  %s\n", qPrintable(object.description));
        // gst_deinit() would tear down types these objects still use.
        return 1;
    }
    gst_deinit();
    return 0;
}

} // namespace

// Every test binary runs with a QApplication on the offscreen platform, so window and main-queue tests
// need no display, and with a private GStreamer registry, so no test depends on the user's plugin cache.
// Sound goes to the PulseServer fixture's private server, never to the user's own. GStreamer runs under
// its "leaks" tracer, and the process fails when any of its objects is left alive.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("GST_REGISTRY", QMO_BUILD_DIR "/gst-registry.bin", 0);
    setenv("GST_TRACERS", "leaks", 0);
    // Nothing fades in a test: what would fade happens at once.
    setenv("QMO_ANIMATION_DURATION_SCALE", "0", 0);
    setenv("PULSE_SERVER", "unix:" QMO_BUILD_DIR "/pulse-fixture/runtime/native", 1);
    setenv("PULSE_RUNTIME_PATH", QMO_BUILD_DIR "/pulse-fixture/runtime", 1);
#if defined(QMO_SANITIZE_THREAD)
    // The programs the tests start (the audio companion, the installer, the application) are built with
    // the runtime too, and report as the test binaries do.
    setenv("TSAN_OPTIONS",
           "suppressions=" QMO_SOURCE_DIR
           "/tools/sanitizers/tsan.supp:halt_on_error=1:die_after_fork=0:ignore_noninstrumented_modules=1",
           0);
#endif
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    const int leaks = checkGStreamerLeaks();
    return result != 0 ? result : leaks;
}
