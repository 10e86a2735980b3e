#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureFileOutputDelegate.h"
#include "platform/media/CaptureFileOutputRecordingDelegate.h"

#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// One recording through the capture layer: a session with the benchmark's camera and microphones into
// a movie-file output, started at the first sample and stopped after the given duration.
//
// Threads: the sample callback runs on the streaming threads; run() and the finish callback on the main
// thread, which must have a QCoreApplication.
class SessionRecording : public platform::CaptureFileOutputDelegate,
                         public platform::CaptureFileOutputRecordingDelegate,
                         public std::enable_shared_from_this<SessionRecording> {
public:
    SessionRecording(QUrl url, qint64 durationNs);

    // Records into url and returns once the movie is finished.
    platform::Status run();

    void captureOutputDidOutputSampleBuffer(platform::MovieFileOutput& output,
                                            const platform::SampleBuffer& sample,
                                            platform::CaptureConnection& connection) override;
    void
    captureOutputDidFinishRecording(platform::MovieFileOutput& output, const QUrl& url,
                                    const QList<std::shared_ptr<platform::CaptureConnection>>& connections,
                                    const std::optional<platform::Error>& error) override;

private:
    enum class State { Waiting, Starting, Recording, Stopped };

    const QUrl m_url;
    const qint64 m_duration;
    std::atomic<State> m_state{State::Waiting};
    std::atomic<qint64> m_stopTime{0};
    std::mutex m_mutex;
    bool m_finished = false;
    std::optional<platform::Error> m_error;
};
