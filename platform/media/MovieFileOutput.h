#pragma once

#include "platform/core/HostClock.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Timer.h"
#include "platform/media/CaptureFileOutputDelegate.h"
#include "platform/media/CaptureFileOutputRecordingDelegate.h"
#include "platform/media/CaptureOutput.h"
#include "platform/media/GstRef.h"
#include "platform/media/MovieEditor.h"
#include "platform/media/RecordingTimeline.h"

#include <QMap>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <optional>

namespace platform {

// Records the connections of a capture session into a movie file, one track per connection, encoded
// as each connection's output settings say. Start, pause, resume and stop called from inside the
// sample callback take effect at the sample being delivered (audio to the exact sample, on every
// track alike); called elsewhere they take effect now. Paused spans leave nothing in the movie. The
// movie's index is brought up to date every second, so a movie whose process dies plays up to its
// last second.
//
// A stopped recording ends once every track has passed its stop. Watchdogs on the given clock and
// timer (which outlive the output) end a track whose branch has delivered nothing for a while, and the
// recording, with an error, when nothing has reached the file for longer.
//
// Threads: the sample delegate runs on the streaming threads; the recording commands, the delegates'
// setters and the state getters may be called from any thread; prepareRecording, settings and the
// session's calls on the main thread. The recording delegate is told on the main thread, the watchdogs
// run on the timer's; the finished movie's edits (encoder priming, empty tracks) run on the worker pool.
class MovieFileOutput final : public CaptureOutput {
public:
    static std::shared_ptr<MovieFileOutput> create(const HostClock& clock = HostClock::system(),
                                                   const Timer& timer = Timer::main());
    ~MovieFileOutput() override;

    bool acceptsMediaType(MediaType) const override { return true; }

    std::shared_ptr<CaptureFileOutputDelegate> sampleDelegate() const;
    void setSampleDelegate(std::shared_ptr<CaptureFileOutputDelegate> delegate);

    // How often a crash-safe index is written; at most every second is what is applied.
    MediaTime movieFragmentInterval() const;
    void setMovieFragmentInterval(const MediaTime& interval);

    QVariantMap outputSettings(const std::shared_ptr<CaptureConnection>& connection) const;
    void setOutputSettings(const QVariantMap& settings, const std::shared_ptr<CaptureConnection>& connection);

    // Builds the movie writer of the next recording (muxer, encoders, file sink) and sets it running with
    // nothing flowing yet, so that startRecording to the same URL only switches it on; a start from the
    // sample callback needs this. Main thread. Opens and empties the file: an old file there is to be
    // removed before, not after. A new preparation replaces one that was not started.
    Status prepareRecording(const QUrl& outputFileURL);
    // For a session that is being thrown away: takes the writers of the recording under way and of the
    // prepared one out of it, unfinished, so that the session stops without waiting for their encoders,
    // which stop on the worker pool. Nothing more reaches their files once this returns, and the
    // recording delegate is not told. Main thread.
    void abandonRecordings();
    // Makes, on the worker pool, the encoders and the muxer that the tracks' settings of the moment call
    // for, and lets them go: their plugins are then loaded when prepareRecording builds the writer on the
    // main thread. Main thread. (Those of the default settings are made so once the output joins a
    // session.)
    void loadEncodersInBackground() const;
    // Starts the prepared recording to that URL. Without one, a start on the main thread prepares it
    // first; from the sample callback it is prepared on the main thread and starts later than asked.
    void startRecording(const QUrl& outputFileURL,
                        std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate);
    void pauseRecording();
    void resumeRecording();
    void stopRecording();
    // The same at a given host time, from inside the sample callback: a time within the buffer being
    // delivered cuts that buffer at the exact sample (a buffer's start is what the calls above use).
    void startRecording(const QUrl& outputFileURL,
                        std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate, HostTime time);
    void pauseRecording(HostTime time);
    void resumeRecording(HostTime time);
    void stopRecording(HostTime time);

    bool isRecording() const;
    bool isRecordingPaused() const;
    QUrl outputFileURL() const;
    MediaTime recordedDuration() const;

protected:
    Result<QList<ElementRef>> createBranch(const std::shared_ptr<CaptureConnection>& connection) override;
    void willRemoveBranch(const std::shared_ptr<CaptureConnection>& connection) override;
    void attachToPipeline(GstElement* pipeline) override;
    void detachFromPipeline() override;
    bool handleBusMessage(GstMessage* message) override;
    void inputDidFail(const Error& error) override;

private:
    MovieFileOutput(const HostClock& clock, const Timer& timer);

    struct Track;
    struct Recording;
    struct FinishWatch;
    struct DeferredStart;

    HostTime commandTime() const;
    void deliverSample(const std::shared_ptr<CaptureConnection>& connection, GstBuffer* buffer, GstCaps* caps,
                       HostTime hostTime);
    // Stamps each sample entering the branch with the output's clock, on the device's streaming thread.
    void noteArrivals(GstElement* queue, const std::shared_ptr<std::atomic<HostTime>>& lastSample);
    Result<std::shared_ptr<Recording>> buildRecording(const QUrl& url, int number);
    void discardRecording(const Recording& recording);
    void releaseGatePads(const Recording& recording);
    void runDeferredStart(const std::shared_ptr<DeferredStart>& start);
    bool cancelDeferredStart(const std::optional<Error>& error);
    void stopRecordingAt(HostTime hostTime, std::optional<Error> error);
    void scheduleFinishWatch(FinishWatch watch);
    void checkFinish(FinishWatch watch);
    void finishSilentTracks(FinishWatch& watch);
    void completeRecording(int number, std::optional<Error> error);
    static std::vector<MovieEditor::TrackEdit> primingEdits(const Recording& recording);
    static std::optional<Error> skipEncoderPriming(const QString& path,
                                                   const std::vector<MovieEditor::TrackEdit>& edits);
    static std::optional<Error> removeTracksWithoutSamples(const Recording& recording);
    void reportFinished(const QUrl& url, std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate,
                        const QList<std::shared_ptr<CaptureConnection>>& connections,
                        std::optional<Error> error);

    const HostClock& m_clock;
    const Timer& m_timer;
    const std::shared_ptr<RecordingTimeline> m_timeline = std::make_shared<RecordingTimeline>();
    mutable std::mutex m_mutex;
    std::shared_ptr<CaptureFileOutputDelegate> m_sampleDelegate;
    MediaTime m_fragmentInterval{10, 1};
    QMap<const CaptureConnection*, QVariantMap> m_settings;
    QMap<const CaptureConnection*, std::shared_ptr<Track>> m_tracks;
    ElementRef m_pipeline;
    mutable QList<std::pair<QVariantMap, MediaType>> m_loadedEncoders; // by loadEncodersInBackground()
    std::shared_ptr<Recording> m_prepared;
    std::shared_ptr<Recording> m_recording;
    std::shared_ptr<DeferredStart> m_deferredStart;
    int m_nextRecording = 1;
};

} // namespace platform
