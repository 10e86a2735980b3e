#include "MediaTestSupport.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/VideoPreviewOutput.h"
#include "tests/support/GstLeakCheck.h"
#include "tests/support/MainQueue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;
using qmotest::GstLeakCheck;
using Command = ScriptedRecorder::Command;

namespace {

constexpr qint64 Ms = 1'000'000;

// Runs body and gives what GStreamer objects it left alive once everything it made is gone.
template <typename Body>
QStringList leftAliveBy(Body body)
{
    MediaFramework::initialize();
    const auto before = GstLeakCheck::liveObjects();
    EXPECT_TRUE(before) << "the test main runs GStreamer under its leaks tracer";
    if (!before)
        return {};
    body();
    drainMainQueue();
    // A streaming thread drops its own reference to its task just after the join returns, so what is
    // left is read once it stops shrinking to nothing, not at the first look.
    QStringList alive;
    waitUntil(
        [&] {
            alive = GstLeakCheck::aliveSince(*before).value_or(QStringList());
            return alive.isEmpty();
        },
        std::chrono::seconds(10));
    return alive;
}

} // namespace

// Each connection's queue and gate, and each recording's whole bin, once had a reference nobody owned.
TEST(GstOwnership, ASessionThatRecordedLeavesNothingAliveOnceDestroyed)
{
    const QStringList alive = leftAliveBy([] {
        QTemporaryDir folder;
        CaptureSession session;
        auto output = MovieFileOutput::create();
        ASSERT_TRUE(session.addOutput(output));
        ASSERT_TRUE(session.addInput(testCamera(QStringLiteral("camera"))));
        ASSERT_TRUE(session.addInput(tickMicrophone(QStringLiteral("mic"), 250 * Ms)));
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("movie.mov")));
        // Prepared, as a start from the sample callback expects; an unprepared start is deferred to the
        // main thread, and a slow build (an instrumented one) would let the stop arrive before it.
        ASSERT_TRUE(output->prepareRecording(url));
        auto recorder = std::make_shared<ScriptedRecorder>(
            url, std::vector<ScriptedRecorder::Step>{{Command::Start, 0}, {Command::Stop, 500 * Ms}});
        output->setSampleDelegate(recorder);
        session.startRunning();
        ASSERT_TRUE(recorder->waitUntilFinished());
        EXPECT_FALSE(recorder->error);
        session.stopRunning();
    });
    EXPECT_TRUE(alive.isEmpty()) << alive.join(QLatin1Char('\n')).toStdString();
}

// Inputs and outputs taken out of a running session give back everything the session made for them.
TEST(GstOwnership, RemovedInputsAndOutputsLeaveNothingAlive)
{
    const QStringList alive = leftAliveBy([] {
        CaptureSession session;
        auto preview = VideoPreviewOutput::create();
        auto movie = MovieFileOutput::create();
        const auto camera = testCamera(QStringLiteral("camera"));
        ASSERT_TRUE(session.addOutput(preview));
        ASSERT_TRUE(session.addOutput(movie));
        ASSERT_TRUE(session.addInput(camera));
        ASSERT_TRUE(session.addInput(toneMicrophone(QStringLiteral("mic"), 0.5)));
        session.startRunning();
        ASSERT_TRUE(session.isRunning());
        session.removeInput(camera);
        session.removeOutput(preview);
        session.stopRunning();
    });
    EXPECT_TRUE(alive.isEmpty()) << alive.join(QLatin1Char('\n')).toStdString();
}
