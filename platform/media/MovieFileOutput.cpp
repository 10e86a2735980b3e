#include "platform/media/MovieFileOutput.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/media/MovieEditor.h"
#include "platform/media/RecordingGate.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TrackEncoder.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

namespace platform {

namespace {

using namespace std::chrono_literals;

// The movie's edit lists count in this timescale: the highest audio sample rate keeps every audio track's
// length exact to the sample (the default of 1000 cuts up to a millisecond off each track's end).
guint movieTimescale(const QMap<const CaptureConnection*, QVariantMap>& settings)
{
    guint timescale = 48000;
    for (const QVariantMap& connectionSettings : settings)
        timescale = std::max(timescale, connectionSettings.value(SampleRateKey).toUInt());
    return timescale;
}

// A track whose branch has delivered nothing for this long since the stop is ended with what it has.
constexpr auto SilentTrackTimeout = 3s;
// A stopped recording may take a while to drain its queues and encoders on a loaded machine; it is
// forced to an end only once nothing has reached the file for this long.
constexpr auto FinishIdleTimeout = 8s;
// A stopped recording whose file still grows but that has not reached its end by then is ended with
// an error all the same, so that a stop is always answered; the movie keeps what was indexed.
constexpr auto FinishDeadline = 30s;
constexpr auto FinishCheckInterval = 1s;
// Raw video waiting for the encoder: a few frames absorb a short stall. When the encoder falls further
// behind, the oldest waiting frame is dropped; the frames that stay keep their capture times, so a drop
// shows as a frame held longer, never as a shifted timeline.
constexpr guint VideoQueueFrames = 4;
// The movie's index is rewritten in place every second into a header area reserved at the start of the
// file (qtmux's robust recording), so that a movie whose process dies plays up to its last second in
// any player, and a finished one is an ordinary movie with sample tables and edit lists. Fragments
// were the other choice and fail one or the other: qtmux's first-moov-then-finalise fragments give
// constant-size samples (silent AAC) a trun without sizes that other demuxers reject, and DASH
// fragments leave the finished movie fragmented, without the edit lists that mark encoder priming.
// The reserve is sized by qtmux at about 550 bytes per track-second, twice (it alternates between
// two copies); the index really grows by about 300 bytes per track-second, so four hours of reserve
// hold about seven hours of recording at 16 MB per track. A recording that outgrows it ends with an
// error, and its movie keeps what was indexed until then.
constexpr GstClockTime ReservedIndexDuration = 4 * 3600 * GST_SECOND;
constexpr GstClockTime IndexUpdatePeriod = GST_SECOND;

// Makes a movie writer's elements with those settings and lets them go: a plugin loads, and an element
// type is set up, on its first use, under GStreamer's registry lock that every later maker waits for.
void loadWriterElements(const QList<std::pair<QVariantMap, MediaType>>& encoders)
{
    for (const char* factory : {"qtmux", "filesink"})
        if (!makeElement(factory))
            qCInfo(lcMedia) << "The movie writer's" << factory << "cannot be made";
    for (const auto& [settings, mediaType] : encoders)
        if (const auto encoder = TrackEncoder::create(settings, mediaType); !encoder)
            qCInfo(lcMedia) << "An encoder of the next recording cannot be made:"
                            << encoder.error().localizedDescription();
}

// The output and sample time of the sample callback running on this thread, if any.
struct SampleContext {
    const MovieFileOutput* output = nullptr;
    HostTime hostTime;
};
thread_local const SampleContext* currentSample = nullptr;

struct SampleScope {
    SampleContext context;
    const SampleContext* previous;
    SampleScope(const MovieFileOutput* output, HostTime hostTime)
        : context{output, hostTime}
        , previous(currentSample)
    {
        currentSample = &context;
    }
    ~SampleScope() { currentSample = previous; }
};

// Stops a recording's bin and takes it out of the session's pipeline (when it is still attached).
void removeRecordingBin(GstElement* pipeline, GstElement* bin)
{
    if (gst_element_set_state(bin, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        qCWarning(lcMedia) << "The movie writer did not stop cleanly";
    if (pipeline && GST_OBJECT_PARENT(bin) == GST_OBJECT(pipeline) && !gst_bin_remove(GST_BIN(pipeline), bin))
        qCWarning(lcMedia) << "Cannot take the movie writer out of the session";
}

void countWrittenBytes(GstElement* fileSink, const std::shared_ptr<std::atomic<quint64>>& counter)
{
    const PadRef pad = PadRef::adopt(gst_element_get_static_pad(fileSink, "sink"));
    auto* owned = new std::shared_ptr<std::atomic<quint64>>(counter); // owned by the probe, freed with it
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto& bytes = **static_cast<std::shared_ptr<std::atomic<quint64>>*>(data);
            bytes += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_OK;
        },
        owned, [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<quint64>>*>(data); });
}

} // namespace

// When a branch's device last handed it a sample, on the output's clock. Taken where samples enter the
// branch, so that samples waiting in its queue count as heard.
using LastSample = std::shared_ptr<std::atomic<HostTime>>;

struct MovieFileOutput::Track {
    std::weak_ptr<CaptureConnection> connection;
    MediaType mediaType = MediaType::Video;
    ElementRef queue;
    ElementRef gate;
    LastSample lastSample = std::make_shared<std::atomic<HostTime>>(HostTime::min());
    // Frames the raw-video queue let go while the encoder was behind; lives as long as the queue.
    std::shared_ptr<std::atomic<qint64>> droppedFrames = std::make_shared<std::atomic<qint64>>(0);
};

struct MovieFileOutput::Recording {
    struct Link {
        ElementRef gate;
        PadRef gatePad;
        ElementRef queue;
        LastSample lastSample;
        // The track's encoder: its lead-in and the samples it got, for the edit that skips the lead-in.
        qint64 primingSamples = 0;
        std::shared_ptr<std::atomic<qint64>> encodedSamples;
        std::shared_ptr<std::atomic<qint64>> droppedFrames;
        qint64 droppedBefore = 0;
    };
    int number = 0;
    QUrl url;
    std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate;
    ElementRef bin;
    ElementRef fileSink;
    QList<Link> links;
    QList<std::shared_ptr<CaptureConnection>> connections;
    std::optional<Error> error;
    bool started = false;
    bool completed = false;
    // Bytes that reached the file sink; written on the streaming thread, read by the finish watchdog.
    std::shared_ptr<std::atomic<quint64>> bytesWritten = std::make_shared<std::atomic<quint64>>(0);
};

// The finish watchdogs of one stopped recording, carried from one check to the next.
struct MovieFileOutput::FinishWatch {
    int recording = 0;
    HostTime stoppedAt;
    std::vector<bool> trackFinished; // by link
    quint64 bytesSeen = std::numeric_limits<quint64>::max();
    HostTime lastProgress;
};

// A start from the sample callback that found nothing prepared, waiting for the main thread to build it.
struct MovieFileOutput::DeferredStart {
    QUrl url;
    std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate;
};

std::shared_ptr<MovieFileOutput> MovieFileOutput::create(const HostClock& clock, const Timer& timer)
{
    // An output records soon. Its encoders' libraries (x264, the libav codecs) take a few hundred
    // milliseconds to load, which the first recording's start would otherwise spend on the main thread.
    static std::once_flag encodersLoading;
    std::call_once(encodersLoading, [] {
        MediaFramework::loadInBackground({"x264enc", "h264parse", "avenc_aac", "qtmux", "videoconvert"});
    });
    return std::shared_ptr<MovieFileOutput>(new MovieFileOutput(clock, timer));
}

MovieFileOutput::MovieFileOutput(const HostClock& clock, const Timer& timer)
    : m_clock(clock)
    , m_timer(timer)
{}

MovieFileOutput::~MovieFileOutput() = default;

std::shared_ptr<CaptureFileOutputDelegate> MovieFileOutput::sampleDelegate() const
{
    const std::lock_guard lock(m_mutex);
    return m_sampleDelegate;
}

void MovieFileOutput::setSampleDelegate(std::shared_ptr<CaptureFileOutputDelegate> delegate)
{
    const std::lock_guard lock(m_mutex);
    m_sampleDelegate = std::move(delegate);
}

MediaTime MovieFileOutput::movieFragmentInterval() const
{
    const std::lock_guard lock(m_mutex);
    return m_fragmentInterval;
}

void MovieFileOutput::setMovieFragmentInterval(const MediaTime& interval)
{
    const std::lock_guard lock(m_mutex);
    m_fragmentInterval = interval;
}

QVariantMap MovieFileOutput::outputSettings(const std::shared_ptr<CaptureConnection>& connection) const
{
    const std::lock_guard lock(m_mutex);
    return m_settings.value(connection.get());
}

void MovieFileOutput::setOutputSettings(const QVariantMap& settings,
                                        const std::shared_ptr<CaptureConnection>& connection)
{
    const std::lock_guard lock(m_mutex);
    m_settings.insert(connection.get(), settings);
}

HostTime MovieFileOutput::commandTime() const
{
    if (currentSample && currentSample->output == this)
        return currentSample->hostTime;
    return m_clock.now();
}

Status MovieFileOutput::prepareRecording(const QUrl& outputFileURL)
{
    int number = 0;
    std::shared_ptr<Recording> replaced;
    {
        const std::lock_guard lock(m_mutex);
        number = m_nextRecording++;
        replaced = std::exchange(m_prepared, nullptr);
    }
    if (replaced)
        discardRecording(*replaced);
    auto built = buildRecording(outputFileURL, number);
    if (!built)
        return built.error();
    const std::lock_guard lock(m_mutex);
    m_prepared = *built;
    return {};
}

void MovieFileOutput::startRecording(const QUrl& outputFileURL,
                                     std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate)
{
    startRecording(outputFileURL, std::move(delegate), commandTime());
}

void MovieFileOutput::startRecording(const QUrl& outputFileURL,
                                     std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate,
                                     HostTime time)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_recording && !m_recording->completed) {
            reportFinished(outputFileURL, delegate, {}, MediaErrors::alreadyRecording());
            return;
        }
        if (m_prepared && m_prepared->url == outputFileURL) {
            m_recording = std::exchange(m_prepared, nullptr);
            m_recording->delegate = std::move(delegate);
            m_recording->started = m_timeline->start(m_recording->number, time).has_value();
            return;
        }
    }
    if (currentSample && currentSample->output == this) {
        // Building the movie writer waits on state changes, which a streaming thread must not do.
        qCWarning(lcMedia) << "A recording to" << outputFileURL.toLocalFile()
                           << "was not prepared; it starts once the main thread has built it";
        auto start = std::make_shared<DeferredStart>(DeferredStart{outputFileURL, std::move(delegate)});
        {
            const std::lock_guard lock(m_mutex);
            m_deferredStart = start;
        }
        const std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
        DispatchQueue::main().async([weakSelf, start] {
            if (auto self = std::static_pointer_cast<MovieFileOutput>(weakSelf.lock()))
                self->runDeferredStart(start);
        });
        return;
    }
    if (const Status prepared = prepareRecording(outputFileURL); !prepared) {
        reportFinished(outputFileURL, delegate, {}, prepared.error());
        return;
    }
    startRecording(outputFileURL, std::move(delegate));
}

void MovieFileOutput::runDeferredStart(const std::shared_ptr<DeferredStart>& start)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_deferredStart != start)
            return; // stopped before it could start
        m_deferredStart.reset();
    }
    startRecording(start->url, start->delegate);
}

// A stop that arrives while a start still waits for the main thread ends that recording before it
// began, so that the caller hears of it instead of a recording that would never stop.
bool MovieFileOutput::cancelDeferredStart(const std::optional<Error>& error)
{
    std::shared_ptr<DeferredStart> start;
    {
        const std::lock_guard lock(m_mutex);
        start = std::exchange(m_deferredStart, nullptr);
    }
    if (!start)
        return false;
    qCWarning(lcMedia) << "The recording to" << start->url.toLocalFile() << "was stopped before it started";
    reportFinished(
        start->url, start->delegate, {},
        error ? *error
              : MediaErrors::runtimeFailure(QStringLiteral("The recording stopped before it started.")));
    return true;
}

void MovieFileOutput::discardRecording(const Recording& recording)
{
    ElementRef pipeline;
    {
        const std::lock_guard lock(m_mutex);
        pipeline = m_pipeline;
    }
    releaseGatePads(recording);
    removeRecordingBin(pipeline.get(), recording.bin.get());
}

void MovieFileOutput::releaseGatePads(const Recording& recording)
{
    for (const Recording::Link& link : recording.links)
        if (link.gatePad)
            gst_element_release_request_pad(link.gate.get(), link.gatePad.get());
}

void MovieFileOutput::abandonRecordings()
{
    ElementRef pipeline;
    QList<std::shared_ptr<Recording>> abandoned;
    {
        const std::lock_guard lock(m_mutex);
        pipeline = m_pipeline;
        for (const auto& recording : {m_recording, std::exchange(m_prepared, nullptr)})
            if (recording && recording->bin && !recording->completed) {
                recording->completed = true;
                abandoned.append(recording);
            }
    }
    if (abandoned.isEmpty())
        return;
    for (const auto& recording : abandoned) {
        for (const Recording::Link& link : recording->links)
            if (link.gatePad)
                gst_element_release_request_pad(link.gate.get(), link.gatePad.get());
        // Waits for a write under way; whatever the encoders still hand on goes nowhere.
        const PadRef sinkPad = PadRef::adopt(gst_element_get_static_pad(recording->fileSink.get(), "sink"));
        if (sinkPad && !gst_pad_set_active(sinkPad.get(), FALSE))
            qCWarning(lcMedia) << "The abandoned movie's file sink does not stop";
        // Closed here, so that what it still buffers reaches the file now and never later, into a file
        // a next recording may have made at the same path; the bin's stop below leaves it alone.
        gst_element_set_locked_state(recording->fileSink.get(), TRUE);
        if (gst_element_set_state(recording->fileSink.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            qCWarning(lcMedia) << "The abandoned movie's file sink does not close";
        if (pipeline && GST_OBJECT_PARENT(recording->bin.get()) == GST_OBJECT(pipeline.get()) &&
            !gst_bin_remove(GST_BIN(pipeline.get()), recording->bin.get()))
            qCWarning(lcMedia) << "Cannot take the abandoned movie writer out of the session";
    }
    // A stopping encoder first encodes every frame it holds back, for a while; nobody waits for that.
    // The worker holds the bins alone: what else a recording holds (its delegate) stays on this thread.
    QList<ElementRef> bins;
    for (const auto& recording : abandoned)
        bins.append(recording->bin);
    DispatchQueue::global().async([bins] {
        for (const ElementRef& bin : bins)
            if (gst_element_set_state(bin.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
                qCWarning(lcMedia) << "The abandoned movie writer did not stop cleanly";
    });
}

void MovieFileOutput::loadEncodersInBackground() const
{
    QList<std::pair<QVariantMap, MediaType>> encoders;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& connection : connections())
            if (const auto track = m_tracks.value(connection.get()))
                encoders.append({m_settings.value(connection.get()), track->mediaType});
        // Loaded once, a plugin stays; the same encoders again would only keep a worker busy.
        if (encoders == m_loadedEncoders)
            return;
        m_loadedEncoders = encoders;
    }
    DispatchQueue::global().async([encoders] { loadWriterElements(encoders); });
}

Result<std::shared_ptr<MovieFileOutput::Recording>> MovieFileOutput::buildRecording(const QUrl& url,
                                                                                    int number)
{
    ElementRef pipeline;
    QList<std::shared_ptr<Track>> tracks;
    QMap<const CaptureConnection*, QVariantMap> settings;
    auto recording = std::make_shared<Recording>();
    {
        const std::lock_guard lock(m_mutex);
        pipeline = m_pipeline;
        for (const auto& connection : connections())
            if (const auto track = m_tracks.value(connection.get()))
                tracks.append(track);
        settings = m_settings;
    }
    recording->number = number;
    recording->url = url;
    const QString path = url.toLocalFile();
    if (!pipeline)
        return MediaErrors::runtimeFailure(
            QStringLiteral("The output is not part of a running capture session."));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return MediaErrors::cannotWriteFile(path, file.errorString());
    file.close();

    std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
        return a->mediaType == MediaType::Video && b->mediaType != MediaType::Video;
    });

    recording->bin = ElementRef::adopt(gst_bin_new(nullptr));
    GstElement* bin = recording->bin.get();
    g_object_set(bin, "message-forward", TRUE, nullptr);
    const ElementRef mux = makeElement("qtmux");
    const ElementRef sink = makeElement("filesink");
    if (!mux || !sink)
        return MediaErrors::encoderNotAvailable(QStringLiteral("QuickTime movies"));
    g_object_set(mux.get(), "reserved-max-duration", ReservedIndexDuration, "reserved-moov-update-period",
                 IndexUpdatePeriod, "movie-timescale", movieTimescale(settings), nullptr);
    g_object_set(sink.get(), "location", path.toUtf8().constData(), "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(bin), mux.get(), sink.get(), nullptr);
    if (!gst_element_link(mux.get(), sink.get()))
        return MediaErrors::cannotWriteFile(path, QStringLiteral("The movie writer cannot reach the file."));
    countWrittenBytes(sink.get(), recording->bytesWritten);
    recording->fileSink = sink;

    QList<std::pair<std::shared_ptr<Track>, TrackEncoder::Encoder>> encoders;
    for (const auto& track : tracks) {
        const auto connection = track->connection.lock();
        if (!connection || !connection->isEnabled())
            continue;
        auto encoder = TrackEncoder::create(settings.value(connection.get()), track->mediaType);
        if (!encoder)
            return encoder.error();
        encoders.append({track, *encoder});
    }
    int index = 0;
    for (auto& [track, madeEncoder] : encoders) {
        const auto connection = track->connection.lock();
        const TrackEncoder::Encoder* encoder = &madeEncoder;
        if (!gst_bin_add(GST_BIN(bin), encoder->bin.get()))
            return MediaErrors::invalidOutputSettings(QStringLiteral("a track the movie cannot hold"));
        // The muxer keeps its request pad until it is disposed with the recording's bin.
        const PadRef muxPad = PadRef::adopt(gst_element_request_pad_simple(
            mux.get(), track->mediaType == MediaType::Video ? "video_%u" : "audio_%u"));
        const PadRef encoderSrc = PadRef::adopt(gst_element_get_static_pad(encoder->bin.get(), "src"));
        const GstPadLinkReturn linked =
            muxPad ? gst_pad_link(encoderSrc.get(), muxPad.get()) : GST_PAD_LINK_REFUSED;
        if (linked != GST_PAD_LINK_OK) {
            qCWarning(lcMedia) << "The movie cannot take a track:" << gst_pad_link_get_name(linked);
            return MediaErrors::invalidOutputSettings(QStringLiteral("a track the movie cannot hold"));
        }
        const PadRef encoderSink = PadRef::adopt(gst_element_get_static_pad(encoder->bin.get(), "sink"));
        const QByteArray ghostName = "track_" + QByteArray::number(index++);
        // The bin takes the ghost pad's floating reference.
        if (!gst_element_add_pad(bin, gst_ghost_pad_new(ghostName.constData(), encoderSink.get())))
            return MediaErrors::invalidOutputSettings(QStringLiteral("a track the movie cannot hold"));
        recording->links.append({track->gate,
                                 {},
                                 track->queue,
                                 track->lastSample,
                                 encoder->primingSamples,
                                 encoder->encodedSamples,
                                 track->droppedFrames,
                                 track->droppedFrames->load()});
        recording->connections.append(connection);
    }
    if (recording->links.isEmpty())
        return MediaErrors::invalidOutputSettings(QStringLiteral("the output has no enabled connections"));

    if (!gst_bin_add(GST_BIN(pipeline.get()), bin))
        return MediaErrors::runtimeFailure(
            QStringLiteral("The movie writer cannot join the capture session."));
    if (gst_element_sync_state_with_parent(bin) == FALSE) {
        qCWarning(lcMedia) << "The movie writer for" << path << "did not start";
        removeRecordingBin(pipeline.get(), bin);
        return MediaErrors::cannotWriteFile(path, QStringLiteral("The movie writer did not start."));
    }
    const QByteArray gatePadName = "src_" + QByteArray::number(recording->number);
    index = 0;
    for (Recording::Link& link : recording->links) {
        link.gatePad =
            PadRef::adopt(gst_element_request_pad_simple(link.gate.get(), gatePadName.constData()));
        const QByteArray ghostName = "track_" + QByteArray::number(index++);
        const PadRef binPad = PadRef::adopt(gst_element_get_static_pad(bin, ghostName.constData()));
        const GstPadLinkReturn linked =
            link.gatePad ? gst_pad_link(link.gatePad.get(), binPad.get()) : GST_PAD_LINK_REFUSED;
        // That track stays empty; the others are still recorded.
        if (linked != GST_PAD_LINK_OK)
            qCWarning(lcMedia) << "A track of" << path << "is not fed:" << gst_pad_link_get_name(linked);
    }
    return recording;
}

void MovieFileOutput::pauseRecording()
{
    pauseRecording(commandTime());
}

void MovieFileOutput::pauseRecording(HostTime time)
{
    m_timeline->pause(time);
}

void MovieFileOutput::resumeRecording()
{
    resumeRecording(commandTime());
}

void MovieFileOutput::resumeRecording(HostTime time)
{
    m_timeline->resume(time);
}

void MovieFileOutput::stopRecording()
{
    stopRecording(commandTime());
}

void MovieFileOutput::stopRecording(HostTime time)
{
    stopRecordingAt(time, std::nullopt);
}

void MovieFileOutput::stopRecordingAt(HostTime hostTime, std::optional<Error> error)
{
    int number = 0;
    {
        std::unique_lock lock(m_mutex);
        if (!m_recording || m_recording->completed || !m_recording->started) {
            lock.unlock();
            cancelDeferredStart(error);
            return;
        }
        if (error && !m_recording->error)
            m_recording->error = error;
        number = m_recording->number;
    }
    if (m_timeline->stop(hostTime)) {
        const HostTime now = m_clock.now();
        scheduleFinishWatch({number, now, {}, std::numeric_limits<quint64>::max(), now});
    }
}

void MovieFileOutput::scheduleFinishWatch(FinishWatch watch)
{
    const std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    m_timer.schedule(FinishCheckInterval, [weakSelf, watch = std::move(watch)]() mutable {
        if (auto self = std::static_pointer_cast<MovieFileOutput>(weakSelf.lock()))
            self->checkFinish(std::move(watch));
    });
}

void MovieFileOutput::checkFinish(FinishWatch watch)
{
    std::shared_ptr<std::atomic<quint64>> bytesWritten;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_recording || m_recording->number != watch.recording || m_recording->completed)
            return;
        bytesWritten = m_recording->bytesWritten;
    }
    finishSilentTracks(watch);
    const quint64 bytes = *bytesWritten;
    const HostTime now = m_clock.now();
    if (now - watch.stoppedAt >= FinishDeadline) {
        qCWarning(lcMedia) << "The stopped recording did not reach its end in time; it is ended now";
        completeRecording(watch.recording, MediaErrors::recordingDidNotFinish());
        return;
    }
    if (bytes != watch.bytesSeen) {
        watch.bytesSeen = bytes;
        watch.lastProgress = now;
    } else if (now - watch.lastProgress >= FinishIdleTimeout) {
        completeRecording(watch.recording, MediaErrors::recordingDidNotFinish());
        return;
    }
    scheduleFinishWatch(std::move(watch));
}

// A branch that still delivers, if late, is left to reach the stop by itself.
void MovieFileOutput::finishSilentTracks(FinishWatch& watch)
{
    QList<Recording::Link> links;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_recording || m_recording->number != watch.recording)
            return;
        links = m_recording->links;
    }
    watch.trackFinished.resize(size_t(links.size()), false);
    const HostTime now = m_clock.now();
    for (qsizetype index = 0; index < links.size(); ++index) {
        const Recording::Link& link = links[index];
        const HostTime lastHeard = std::max(watch.stoppedAt, link.lastSample->load());
        if (watch.trackFinished[size_t(index)] || now - lastHeard < SilentTrackTimeout)
            continue;
        watch.trackFinished[size_t(index)] = true;
        qCWarning(lcMedia).nospace() << "Device error: track " << index
                                     << " has had no samples from its device since "
                                     << (now - lastHeard).count() / 1'000'000
                                     << " ms ago; it ends with what came";
        const PadRef queueSink = PadRef::adopt(gst_element_get_static_pad(link.queue.get(), "sink"));
        if (!gst_pad_send_event(queueSink.get(), RecordingGate::newFinishEvent(watch.recording).release()))
            qCDebug(lcMedia) << "A track's branch took no finish event (it is not running)";
    }
}

void MovieFileOutput::completeRecording(int number, std::optional<Error> error)
{
    std::shared_ptr<Recording> recording;
    ElementRef pipeline;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_recording || m_recording->number != number || m_recording->completed)
            return;
        recording = m_recording;
        recording->completed = true;
        pipeline = m_pipeline;
        if (!error)
            error = recording->error;
    }
    m_timeline->stop(commandTime());
    // The writer has written its end; its stop frees the encoders' frames, which takes a while, so it
    // leaves the session here and stops on the worker, before the edits.
    releaseGatePads(*recording);
    if (pipeline && recording->bin && GST_OBJECT_PARENT(recording->bin.get()) == GST_OBJECT(pipeline.get()) &&
        !gst_bin_remove(GST_BIN(pipeline.get()), recording->bin.get()))
        qCWarning(lcMedia) << "Cannot take the finished movie writer out of the session";
    for (const Recording::Link& link : recording->links)
        if (const qint64 dropped = link.droppedFrames->load() - link.droppedBefore; dropped > 0)
            qCInfo(lcMedia) << dropped << "video frames of" << recording->url.toLocalFile()
                            << "were dropped while the encoder was behind";
    // The movie's edits rewrite the file and wait for the disk: they run on a worker, and the delegate
    // hears of the finish once they are done.
    // The counts the edits rest on are read now: the next recording may reset them.
    const std::vector<MovieEditor::TrackEdit> edits = primingEdits(*recording);
    DispatchQueue::global().async([weakSelf = weak_from_this(), recording, edits, error]() mutable {
        if (recording->bin &&
            gst_element_set_state(recording->bin.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            qCWarning(lcMedia) << "The movie writer did not stop cleanly";
        if (!error)
            error = skipEncoderPriming(recording->url.toLocalFile(), edits);
        if (std::optional<Error> mended = removeTracksWithoutSamples(*recording); mended && !error)
            error = mended;
        DispatchQueue::main().async([weakSelf, recording, error] {
            if (auto self = std::static_pointer_cast<MovieFileOutput>(weakSelf.lock()))
                self->reportFinished(recording->url, recording->delegate, recording->connections, error);
        });
    });
}

// The muxer cannot mark an encoder's lead-in, so the finished movie's edit lists are pointed past it
// (the way such movies mark it): players skip it, and each sound plays at the sample it was recorded.
std::vector<MovieEditor::TrackEdit> MovieFileOutput::primingEdits(const Recording& recording)
{
    std::vector<MovieEditor::TrackEdit> edits;
    for (int track = 0; track < recording.links.size(); ++track) {
        const Recording::Link& link = recording.links[track];
        // A track that got no samples has no priming to skip.
        if (const qint64 encoded = link.encodedSamples->load(); link.primingSamples > 0 && encoded > 0)
            edits.push_back({track, link.primingSamples, encoded});
    }
    return edits;
}

std::optional<Error> MovieFileOutput::skipEncoderPriming(const QString& path,
                                                         const std::vector<MovieEditor::TrackEdit>& edits)
{
    if (edits.empty())
        return std::nullopt;
    const Status edited = MovieEditor::setTrackEdits(path, edits);
    if (edited)
        return std::nullopt;
    qCWarning(lcMedia) << "The finished movie keeps its encoder priming:"
                       << edited.error().localizedDescription();
    return edited.error();
}

// A connection that delivered nothing leaves a track without a format, which makes players refuse the
// whole movie; it goes, whatever ended the recording, so that what the others recorded plays.
std::optional<Error> MovieFileOutput::removeTracksWithoutSamples(const Recording& recording)
{
    const QString path = recording.url.toLocalFile();
    if (!QFile::exists(path))
        return std::nullopt; // a writer that failed to open it has said so
    const Result<int> removed = MovieEditor::removeTracksWithoutSamples(path);
    if (!removed) {
        qCWarning(lcMedia) << "The finished movie may keep a track without samples:"
                           << removed.error().localizedDescription()
                           << removed.error().localizedFailureReason();
        return removed.error();
    }
    if (*removed > 0)
        qCWarning(lcMedia) << *removed << "tracks of" << path << "got no samples and were left out";
    return std::nullopt;
}

void MovieFileOutput::reportFinished(const QUrl& url,
                                     std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate,
                                     const QList<std::shared_ptr<CaptureConnection>>& connections,
                                     std::optional<Error> error)
{
    if (!delegate)
        return;
    const std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf, url, delegate, connections, error] {
        if (auto self = std::static_pointer_cast<MovieFileOutput>(weakSelf.lock()))
            delegate->captureOutputDidFinishRecording(*self, url, connections, error);
    });
}

bool MovieFileOutput::isRecording() const
{
    const std::lock_guard lock(m_mutex);
    return m_recording && m_recording->started && !m_recording->completed;
}

bool MovieFileOutput::isRecordingPaused() const
{
    return isRecording() && m_timeline->isPaused();
}

QUrl MovieFileOutput::outputFileURL() const
{
    const std::lock_guard lock(m_mutex);
    return m_recording ? m_recording->url : QUrl();
}

MediaTime MovieFileOutput::recordedDuration() const
{
    if (!isRecording())
        return MediaTime::zero();
    return HostTime::mediaTime(m_timeline->recordedDuration(commandTime()));
}

void MovieFileOutput::deliverSample(const std::shared_ptr<CaptureConnection>& connection, GstBuffer* buffer,
                                    GstCaps* caps, HostTime hostTime)
{
    const std::shared_ptr<CaptureFileOutputDelegate> delegate = sampleDelegate();
    if (!delegate || !connection->isEnabled())
        return;
    const SampleScope scope(this, hostTime);
    delegate->captureOutputDidOutputSampleBuffer(
        *this, SampleBuffer(buffer, caps, hostTime, connection->mediaType()), *connection);
}

Result<QList<ElementRef>> MovieFileOutput::createBranch(const std::shared_ptr<CaptureConnection>& connection)
{
    auto track = std::make_shared<Track>();
    track->connection = connection;
    track->mediaType = connection->mediaType();
    const ElementRef queue = makeElement("queue");
    if (!queue)
        return MediaErrors::encoderNotAvailable(QStringLiteral("queue"));
    if (track->mediaType == MediaType::Video) {
        g_object_set(queue.get(), "max-size-buffers", VideoQueueFrames, "max-size-bytes", 0u, "max-size-time",
                     guint64(0), nullptr);
        gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
        using Counter = std::shared_ptr<std::atomic<qint64>>;
        g_signal_connect_data(
            queue.get(), "overrun",
            G_CALLBACK(+[](GstElement*, gpointer dropped) { ++**static_cast<Counter*>(dropped); }),
            new Counter(track->droppedFrames), // owned by the handler, freed with it
            +[](gpointer dropped, GClosure*) { delete static_cast<Counter*>(dropped); }, GConnectFlags(0));
    } else {
        // Audio is never dropped (every sample counts at the boundaries); its queue absorbs a few seconds.
        g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     guint64(3 * GST_SECOND), nullptr);
    }
    const std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    noteArrivals(queue.get(), track->lastSample);
    const std::weak_ptr<CaptureConnection> weakConnection = connection;
    const ElementRef gate = RecordingGate::create(
        m_timeline, [weakSelf, weakConnection](GstBuffer* buffer, GstCaps* caps, HostTime hostTime) {
            auto self = std::static_pointer_cast<MovieFileOutput>(weakSelf.lock());
            auto connection = weakConnection.lock();
            if (self && connection)
                self->deliverSample(connection, buffer, caps, hostTime);
        });
    track->queue = queue;
    track->gate = gate;
    const std::lock_guard lock(m_mutex);
    m_tracks.insert(connection.get(), track);
    return QList<ElementRef>{queue, gate};
}

void MovieFileOutput::noteArrivals(GstElement* queue, const LastSample& lastSample)
{
    struct Arrivals {
        std::weak_ptr<CaptureOutput> output;
        LastSample lastSample;
    };
    const PadRef pad = PadRef::adopt(gst_element_get_static_pad(queue, "sink"));
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            const auto& arrivals = *static_cast<Arrivals*>(data);
            if (auto self = std::static_pointer_cast<MovieFileOutput>(arrivals.output.lock()))
                arrivals.lastSample->store(self->m_clock.now());
            return GST_PAD_PROBE_OK;
        },
        new Arrivals{weak_from_this(), lastSample}, // owned by the probe, freed with it
        [](gpointer data) { delete static_cast<Arrivals*>(data); });
}

void MovieFileOutput::willRemoveBranch(const std::shared_ptr<CaptureConnection>& connection)
{
    std::shared_ptr<Track> track;
    {
        const std::lock_guard lock(m_mutex);
        track = m_tracks.take(connection.get());
        m_settings.remove(connection.get());
    }
    if (!track)
        return;
    // Ends this track of a running recording with what it has; the others go on.
    const PadRef gateSink = PadRef::adopt(gst_element_get_static_pad(track->gate.get(), "sink"));
    if (!gst_pad_send_event(gateSink.get(), gst_event_new_eos()))
        qCDebug(lcMedia) << "A removed track's gate took no end of stream (it is not running)";
}

void MovieFileOutput::attachToPipeline(GstElement* pipeline)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pipeline = ElementRef::retain(pipeline);
    }
    // The default settings' encoders (H.264, AAC) load before any configuration names the tracks, so
    // that a recording started right after one does not wait for the plugins on the main thread.
    DispatchQueue::global().async([] {
        loadWriterElements({{QVariantMap(), MediaType::Video}, {QVariantMap(), MediaType::Audio}});
    });
}

void MovieFileOutput::detachFromPipeline()
{
    stopRecordingAt(commandTime(), std::nullopt);
    std::shared_ptr<Recording> prepared;
    {
        const std::lock_guard lock(m_mutex);
        prepared = std::exchange(m_prepared, nullptr);
    }
    if (prepared)
        discardRecording(*prepared);
    const std::lock_guard lock(m_mutex);
    m_pipeline.reset();
}

bool MovieFileOutput::handleBusMessage(GstMessage* message)
{
    ElementRef bin;
    int number = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_recording || !m_recording->bin || m_recording->completed)
            return false;
        bin = m_recording->bin;
        number = m_recording->number;
    }
    const bool fromBin = GST_MESSAGE_SRC(message) == GST_OBJECT(bin.get()) ||
                         gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(bin.get()));
    if (!fromBin)
        return false;
    const std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    auto complete = [weakSelf, number](std::optional<Error> error) {
        DispatchQueue::main().async([weakSelf, number, error] {
            if (auto self = std::static_pointer_cast<MovieFileOutput>(weakSelf.lock()))
                self->completeRecording(number, error);
        });
    };
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* structure = gst_message_get_structure(message);
        GstMessage* forwarded = nullptr;
        if (gst_structure_has_name(structure, "GstBinForwarded") &&
            gst_structure_get(structure, "message", GST_TYPE_MESSAGE, &forwarded, nullptr)) {
            const MessageRef owned = MessageRef::adopt(forwarded);
            if (GST_MESSAGE_TYPE(owned.get()) == GST_MESSAGE_EOS)
                complete(std::nullopt);
        }
        return true;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* parsed = nullptr;
        gchar* parsedDebug = nullptr;
        gst_message_parse_error(message, &parsed, &parsedDebug);
        const OwnedError gerror(parsed);
        const OwnedString debug(parsedDebug);
        const QString reason = QString::fromUtf8(gerror ? gerror->message : "");
        // The element and its details say which part failed and why; the reason alone seldom does.
        qCWarning(lcMedia) << "The movie writer failed in"
                           << (GST_MESSAGE_SRC(message) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) : "?")
                           << ":" << reason << "-" << (debug ? debug.get() : "");
        complete(MediaErrors::cannotWriteFile(outputFileURL().toLocalFile(), reason));
        return true;
    }
    return true;
}

void MovieFileOutput::inputDidFail(const Error& error)
{
    stopRecordingAt(commandTime(), error);
}

} // namespace platform
