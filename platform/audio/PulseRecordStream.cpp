#include "platform/audio/PulseRecordStream.h"

#include "platform/audio/AudioHardwareErrors.h"
#include "platform/audio/AudioLogging.h"
#include "platform/audio/PulseHandles.h"

#include <chrono>
#include <optional>

namespace platform {

namespace {

// What is asked before the source's own rate and channels replace it; only the sample format stays.
constexpr pa_sample_spec requestedSpec{PA_SAMPLE_S16LE, 48000, 2};
constexpr auto recordFlags =
    pa_stream_flags_t(PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS | PA_STREAM_ADJUST_LATENCY |
                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
constexpr pa_usec_t fragmentTime = 20 * PA_USEC_PER_MSEC;

std::chrono::nanoseconds framesToTime(qint64 frames, int rate)
{
    return std::chrono::nanoseconds(frames * 1'000'000'000 / rate);
}

} // namespace

Result<std::unique_ptr<PulseRecordStream>>
PulseRecordStream::open(std::shared_ptr<PulseConnection> connection, const QString& sourceName,
                        const QString& streamName, Reader reader, const HostClock& clock)
{
    std::unique_ptr<PulseRecordStream> stream(
        new PulseRecordStream(std::move(connection), std::move(reader), clock));
    if (const Status connected = stream->connect(sourceName, streamName); !connected)
        return connected.error();
    return stream;
}

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, Reader reader,
                                     const HostClock& clock)
    : m_connection(std::move(connection))
    , m_reader(std::move(reader))
    , m_clock(clock)
{}

PulseRecordStream::~PulseRecordStream()
{
    disconnect();
}

Status PulseRecordStream::connect(const QString& sourceName, const QString& streamName)
{
    PulseConnection::Call call(*m_connection);
    if (!call.status())
        return call.status();
    m_mainLoop = call.mainLoop();
    m_stream = Ref<pa_stream>::adopt(
        pa_stream_new(call.context(), streamName.toUtf8().constData(), &requestedSpec, nullptr));
    if (!m_stream)
        return call.refusal("make a record stream");
    pa_stream_set_state_callback(m_stream.get(), &PulseRecordStream::stateChanged, this);
    pa_stream_set_read_callback(m_stream.get(), &PulseRecordStream::readable, this);
    pa_stream_set_overflow_callback(m_stream.get(), &PulseRecordStream::overflowed, this);
    // maxlength -1: the server's own record buffer (seconds), never one shorter than a burst of the source.
    const pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                    uint32_t(pa_usec_to_bytes(fragmentTime, &requestedSpec))};
    if (pa_stream_connect_record(m_stream.get(), sourceName.toUtf8().constData(), &attributes, recordFlags) <
        0) {
        const Error refused = call.refusal("record from a source");
        disconnect();
        return refused;
    }
    const Status settled = call.waitUntil(
        [this] {
            return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream.get())) ||
                   pa_stream_get_state(m_stream.get()) == PA_STREAM_READY;
        },
        "record from a source");
    if (!settled || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY || !m_ready) {
        qCWarning(lcAudio) << "Cannot record from" << sourceName << "-"
                           << pa_strerror(pa_context_errno(call.context()));
        disconnect();
        return settled ? AudioHardwareErrors::noSuchDevice() : settled.error();
    }
    return {};
}

void PulseRecordStream::disconnect()
{
    if (!m_stream)
        return;
    PulseConnection::Call call(*m_connection);
    pa_stream_set_state_callback(m_stream.get(), nullptr, nullptr);
    pa_stream_set_read_callback(m_stream.get(), nullptr, nullptr);
    pa_stream_set_overflow_callback(m_stream.get(), nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream.get())))
        pa_stream_disconnect(m_stream.get());
    m_stream.reset();
}

void PulseRecordStream::becameReady()
{
    const pa_sample_spec* spec = pa_stream_get_sample_spec(m_stream.get());
    m_format = {int(spec->rate), int(spec->channels)};
    m_ready = m_format.rate > 0 && m_format.channels > 0;
}

void PulseRecordStream::readAvailable()
{
    // Samples can come before open() has returned; they wait until the format is known.
    if (!m_ready)
        return;
    while (pa_stream_readable_size(m_stream.get()) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream.get(), &data, &bytes) < 0) {
            qCWarning(lcAudio) << "Cannot read a record stream:"
                               << pa_strerror(pa_context_errno(pa_stream_get_context(m_stream.get())));
            return;
        }
        if (bytes == 0)
            return;
        if (!data) {
            // A hole in the server's buffer: the samples are gone, so the count starts again.
            m_anchored = false;
        } else {
            if (!m_anchored) {
                m_anchor = anchorTime();
                m_framesSinceAnchor = 0;
                m_hadSamples = true;
            }
            const qint64 frames = qint64(bytes / m_format.bytesPerFrame());
            // A backlog the server hands over at once (a source that wakes up, a reader that fell
            // behind) would count into the future: no sample is captured after it arrives, so the
            // time line is moved back to end at now.
            const HostTime now = m_clock.now();
            const HostTime countedEnd = m_anchor + framesToTime(m_framesSinceAnchor + frames, m_format.rate);
            const bool aheadOfNow = countedEnd > now;
            if (aheadOfNow)
                m_anchor = m_anchor - (countedEnd - now);
            const Chunk chunk{data, bytes, m_anchor + framesToTime(m_framesSinceAnchor, m_format.rate),
                              !m_anchored || aheadOfNow};
            m_anchored = true;
            m_framesSinceAnchor += frames;
            if (m_reader.read)
                m_reader.read(chunk);
        }
        pa_stream_drop(m_stream.get());
    }
}

// The host time of the oldest frame still to be read, where the count starts (again). The server's
// latency counts, until its timing has settled, the whole wait from the stream's start to its first
// samples (over half a second from a monitor source), which would stamp every sample of the stream
// that much early. So the first samples are counted from their arrival, less one fragment: the server
// hands them on a fragment at a time, and a count that ended right at their arrival would be moved
// back by every later chunk that comes a little sooner. Samples without timing information yet are
// counted the same way; the server's time anchors the count only after samples were lost.
HostTime PulseRecordStream::anchorTime() const
{
    const pa_usec_t waiting =
        pa_bytes_to_usec(pa_stream_readable_size(m_stream.get()), pa_stream_get_sample_spec(m_stream.get()));
    const HostTime arrived = m_clock.now() - std::chrono::microseconds(waiting + fragmentTime);
    if (!m_hadSamples)
        return arrived;
    return serverCaptureTime().value_or(arrived);
}

// The host time of the oldest frame still to be read: the server's record latency is how long ago
// that frame was captured. None before the server has sent timing information.
std::optional<HostTime> PulseRecordStream::serverCaptureTime() const
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream.get(), &latency, &negative) < 0 || negative)
        return std::nullopt;
    return m_clock.now() - std::chrono::microseconds(latency);
}

void PulseRecordStream::fail(const Error& error)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_reader.failed)
        m_reader.failed(error);
}

void PulseRecordStream::stateChanged(pa_stream* stream, void* self)
{
    auto* recording = static_cast<PulseRecordStream*>(self);
    PulseConnection::Call::wake(recording->m_mainLoop);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        recording->becameReady();
    // Before it was ready, open() reports the failure itself.
    if (recording->m_ready && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
        qCWarning(lcAudio) << "A record stream ended:"
                           << pa_strerror(pa_context_errno(pa_stream_get_context(stream)));
        recording->fail(AudioHardwareErrors::noSuchDevice());
    }
}

void PulseRecordStream::readable(pa_stream*, std::size_t, void* self)
{
    static_cast<PulseRecordStream*>(self)->readAvailable();
}

void PulseRecordStream::overflowed(pa_stream*, void* self)
{
    qCWarning(lcAudio) << "A record stream lost samples: its reader fell behind";
    static_cast<PulseRecordStream*>(self)->m_anchored = false;
}

} // namespace platform
