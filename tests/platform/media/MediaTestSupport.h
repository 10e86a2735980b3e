#pragma once

#include "platform/core/MediaTime.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MovieFileOutput.h"

#include <QString>
#include <functional>
#include <gst/gst.h>
#include <map>
#include <mutex>
#include <vector>

namespace mediatest {

// Live test sources for sessions that need no device.
std::shared_ptr<platform::CaptureDeviceInput> testCamera(const QString& id, int width = 320,
                                                         int height = 240);
// Mono audio: short ticks every tickInterval, silence between.
std::shared_ptr<platform::CaptureDeviceInput> tickMicrophone(const QString& id, qint64 tickIntervalNs);
// Mono audio: a sine tone of that amplitude (1.0 is full scale).
std::shared_ptr<platform::CaptureDeviceInput> toneMicrophone(const QString& id, double amplitude,
                                                             double frequency = 440);

// What a sound server source delivers now: the typical RMS of its 20 ms blocks over 400 ms (after 400
// ms that are let pass, so that audio already under way has drained), relative to full scale; -1 when
// it delivers nothing.
double soundLevel(const QString& sourceName);

// A sample delegate that performs scripted commands at host times counted from the first sample it
// sees, records each command's effective sample time and the host time of every tick onset.
//
// Threads: the delegate calls run on the streaming threads and write under `mutex`; the finish is
// told on the main thread; tests read under `mutex`.
class ScriptedRecorder : public platform::CaptureFileOutputDelegate,
                         public platform::CaptureFileOutputRecordingDelegate,
                         public std::enable_shared_from_this<ScriptedRecorder> {
public:
    enum class Command { Start, Pause, Resume, Stop };
    struct Step {
        Command command;
        qint64 afterFirstSampleNs;
    };

    ScriptedRecorder(QUrl url, std::vector<Step> steps);

    void captureOutputDidOutputSampleBuffer(platform::MovieFileOutput& output,
                                            const platform::SampleBuffer& sample,
                                            platform::CaptureConnection& connection) override;
    void
    captureOutputDidFinishRecording(platform::MovieFileOutput& output, const QUrl& url,
                                    const QList<std::shared_ptr<platform::CaptureConnection>>& connections,
                                    const std::optional<platform::Error>& error) override;

    // Waits on the main loop for the finished callback.
    bool waitUntilFinished(int timeoutMs = 20000);

    std::mutex mutex;
    std::vector<qint64> commandTimes; // effective host times, in step order
    // Tick onsets as indices into the connection's sample stream; call once the recording has finished.
    std::vector<qint64> tickOnsetSamples(const platform::CaptureConnection* connection) const;
    // Every mono S16 sample the delegate saw, per audio connection, in order.
    std::map<const platform::CaptureConnection*, std::vector<qint16>> audioSamples;
    struct AudioBuffer {
        qint64 hostTime;
        qint64 frames;
    };
    // Every audio buffer the delegate saw, per connection, in order.
    std::map<const platform::CaptureConnection*, std::vector<AudioBuffer>> audioBuffers;
    qint64 firstVideoAfterStart = -1;   // host time of the first video sample at or after the start
    platform::MediaTime recordedAtStop; // what the output counts as recorded, right after the stop
    bool finished = false;
    std::optional<platform::Error> error;
    std::function<void(platform::MovieFileOutput&)> afterStart;

private:
    QUrl m_url;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    qint64 m_firstSample = -1;
};

struct TrackInfo {
    QString caps;
    double durationSeconds = 0;
};
struct MovieInfo {
    bool ok = false;
    QString error;
    std::vector<TrackInfo> video;
    std::vector<TrackInfo> audio;
    double durationSeconds = 0;
};
MovieInfo discover(const QString& path);

// Decodes the n-th audio track to mono S16 samples at that rate; the first video frame's time in the movie.
std::vector<qint16> decodeAudioTrack(const QString& path, int track, int rate = 48000);
qint64 firstVideoFrameTime(const QString& path);
qint64 videoFrameCount(const QString& path);
// What the ffmpeg tools make of a movie: a second demuxer and decoder besides GStreamer's.
struct FfprobeInfo {
    bool ok = false;
    QString error;
    double durationSeconds = 0;
    int videoStreams = 0;
    int audioStreams = 0;
    std::vector<qint64> audioLengths;    // each audio stream's length in its time base (samples)
    std::vector<double> streamStarts;    // each stream's first time, in seconds, in the file's order
    std::vector<double> streamDurations; // each stream's, in seconds, in the file's order
};
FfprobeInfo ffprobe(const QString& path);
// Decodes every stream to nothing; ok when ffmpeg reports no error. The decoded length in seconds.
struct FfmpegDecoding {
    bool ok = false;
    QString error;
    double decodedSeconds = 0;
};
FfmpegDecoding ffmpegDecode(const QString& path);
// The n-th audio track as ffmpeg decodes it: mono S16 samples at the track's own rate.
std::vector<qint16> ffmpegAudioTrack(const QString& path, int track);
// The presentation time of the first video frame as ffmpeg decodes it, in seconds; NaN when none.
double ffmpegFirstVideoFrameTime(const QString& path);

// Sample positions where a tick begins: the first of a run of loud samples, after a run of quiet ones.
std::vector<qint64> tickPositions(const std::vector<qint16>& samples);

// A recording as the application makes it: the test camera (640x480) and a tone microphone into H.264
// with frame reordering and stereo AAC, through MovieFileOutput. False when it did not finish cleanly.
bool recordCameraAndMicrophone(const QString& path, qint64 lengthNs);

} // namespace mediatest
