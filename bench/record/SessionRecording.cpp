/*
 * Drives one recording from start to finish by joining a main-thread event loop to callbacks from
 * the streaming threads. run() builds the session, prepares the output before any sample can
 * arrive, then blocks in the event loop. The sample callback starts and stops the movie by sample
 * host time, moving m_state from Waiting to Stopped. The finish callback stores the outcome under
 * m_mutex and quits the loop, after which run() turns it into a Status.
 */
#include "SessionRecording.h"

#include "BenchmarkMedia.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MovieFileOutput.h"
#include "platform/media/SampleBuffer.h"

#include <QCoreApplication>
#include <QTimer>

using namespace platform;

namespace {
// Time for the sources to deliver and the movie to be finalised, beyond the recording itself.
constexpr qint64 SlackMs = 60'000;
} // namespace

SessionRecording::SessionRecording(QUrl url, qint64 durationNs)
    : m_url(std::move(url))
    , m_duration(durationNs)
{}

Status SessionRecording::run()
{
    CaptureSession session;
    const auto output = MovieFileOutput::create();
    if (!session.addOutput(output) || !session.addInput(recordbench::createCamera()))
        return MediaErrors::runtimeFailure(QStringLiteral("The camera cannot be added."));
    output->setOutputSettings(recordbench::standardVideoSettings(), output->connection(MediaType::Video));
    for (int index = 0; index < recordbench::Microphones; ++index) {
        const auto microphone = recordbench::createMicrophone(index);
        const auto connection = std::make_shared<CaptureConnection>(microphone->ports(), output);
        // The explicit connection gives this microphone its own audio settings on the shared
        // output.
        if (!session.addInputWithNoConnections(microphone) || !session.addConnection(connection))
            return MediaErrors::runtimeFailure(QStringLiteral("A microphone cannot be added."));
        output->setOutputSettings(recordbench::standardAudioSettings(), connection);
    }
    if (const Status prepared = output->prepareRecording(m_url); !prepared)
        return prepared.error();
    output->setSampleDelegate(shared_from_this());
    session.startRunning();
    // Bounds the wait if no finish callback comes: a 10 s recording gives 10,000 + 60,000 = 70,000
    // ms.
    QTimer::singleShot(int(m_duration / 1'000'000 + SlackMs), QCoreApplication::instance(),
                       &QCoreApplication::quit);
    QCoreApplication::exec();
    session.stopRunning();
    const std::lock_guard lock(m_mutex);
    if (m_error)
        return *m_error;
    // The loop ended by the timer or another quit, not by the finish callback.
    if (!m_finished)
        return MediaErrors::recordingDidNotFinish();
    return {};
}

void SessionRecording::captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sample,
                                                          CaptureConnection&)
{
    const qint64 host = sample.hostTime().value;
    State expected = State::Waiting;
    // Several threads may deliver at once; the exchange lets just one start the movie. Samples
    // arriving during Starting match neither branch, so m_stopTime is set before anyone compares
    // with it.
    if (m_state.compare_exchange_strong(expected, State::Starting)) {
        m_stopTime = host + m_duration;
        output.startRecording(m_url, shared_from_this());
        m_state = State::Recording;
        return;
    }
    // The failed exchange overwrote expected with the current state, so it must be set again.
    expected = State::Recording;
    if (host >= m_stopTime && m_state.compare_exchange_strong(expected, State::Stopped)) {
        output.stopRecording();
        output.setSampleDelegate(nullptr);
    }
}

void SessionRecording::captureOutputDidFinishRecording(MovieFileOutput&, const QUrl&,
                                                       const QList<std::shared_ptr<CaptureConnection>>&,
                                                       const std::optional<Error>& error)
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_error = error;
    }
    QCoreApplication::quit();
}
