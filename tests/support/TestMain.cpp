#include "tests/support/GstLeakCheck.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <thread>

#if defined(QMO_SANITIZE_ADDRESS) || defined(QMO_SANITIZE_THREAD)
// Read by the sanitizer runtimes at start, so a test binary run by hand, by CTest or as its own child
// (the crash test's recorder) reports the same way: the libraries underneath are suppressed by the
// files of tools/sanitizers/, our own code never is.
#define QMO_SUPPRESSIONS(file) "suppressions=" QMO_SOURCE_DIR "/tools/sanitizers/" file
extern "C" const char* __asan_default_options()
{
    return QMO_SUPPRESSIONS(
        "asan.supp") ":detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=16:strict_string_checks=1";
}
extern "C" const char* __lsan_default_options()
{
    return QMO_SUPPRESSIONS("lsan.supp") ":print_suppressions=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __tsan_default_options()
{
    // A child forked by libpulse or QProcess that starts a thread before its exec would die otherwise.
    return QMO_SUPPRESSIONS("tsan.supp") ":halt_on_error=1:die_after_fork=0";
}
#endif

namespace {

// Fails the process when a GStreamer object outlives the tests. The application object is gone by now,
// so process-wide holders (the device registry) have released theirs on its way out.
int checkGStreamerLeaks()
{
    if (!gst_is_initialized())
        return 0;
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
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    const int leaks = checkGStreamerLeaks();
    return result != 0 ? result : leaks;
}
