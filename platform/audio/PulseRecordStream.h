#pragma once

#include "platform/audio/PulseConnection.h"
#include "platform/core/HostClock.h"
#include "platform/core/Ref.h"
#include "platform/core/Result.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

struct pa_stream;

namespace platform {

// A record stream from one sound-server source on a PulseConnection, read as interleaved signed 16-bit
// samples at the source's own rate and channel count. Each chunk goes to the reader with the host time of its
// first frame: for the first chunk, the moment it arrived less one fragment (the server's time runs
// long by the wait for the first samples until it has settled), then counted on by the frames read, so
// that a source that delivers in bursts still gets an even time line. After samples were lost (an
// overflow, a hole) the count starts again from the server's time, and the chunk says so. The server's
// time does not steer the count otherwise. A count that would run ahead of
// the host clock (a backlog handed over at once) is moved back to end at the moment the chunk arrives.
//
// The server keeps up to its default record buffer (seconds) for a slow reader, so a source whose
// latency is longer than a pipeline's buffer still reads whole.
//
// Threads: open() and the destructor on any thread but libpulse's. The reader's functions run on
// libpulse's thread with its main loop locked; they must not block or destroy the stream. Once the
// destructor has returned they are never called again.
class PulseRecordStream {
public:
    struct Format {
        int rate = 0;
        int channels = 0;
        std::size_t bytesPerFrame() const { return std::size_t(channels) * sizeof(qint16); }
    };
    struct Chunk {
        const void* data = nullptr;
        std::size_t bytes = 0;
        HostTime captureTime;
        bool discontinuous = false; // the first chunk, or the first after lost samples
    };
    struct Reader {
        std::function<void(const Chunk&)> read;
        // The stream ended for good: the source went away or the server was lost.
        std::function<void(const Error&)> failed;
    };

    // Connects to the source named sourceName and waits until the server has accepted the stream.
    static Result<std::unique_ptr<PulseRecordStream>> open(std::shared_ptr<PulseConnection> connection,
                                                           const QString& sourceName,
                                                           const QString& streamName, Reader reader,
                                                           const HostClock& clock = HostClock::system());
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    const Format& format() const { return m_format; }

private:
    PulseRecordStream(std::shared_ptr<PulseConnection> connection, Reader reader, const HostClock& clock);

    Status connect(const QString& sourceName, const QString& streamName);
    void disconnect();

    // On libpulse's thread.
    void becameReady();
    void readAvailable();
    HostTime anchorTime() const;
    std::optional<HostTime> serverCaptureTime() const;
    void fail(const Error& error);

    static void stateChanged(pa_stream* stream, void* self);
    static void readable(pa_stream* stream, std::size_t bytes, void* self);
    static void overflowed(pa_stream* stream, void* self);

    const std::shared_ptr<PulseConnection> m_connection;
    const Reader m_reader;
    const HostClock& m_clock;
    pa_threaded_mainloop* m_mainLoop = nullptr;
    Ref<pa_stream> m_stream;
    Format m_format;
    // The count of frames since the time line was last anchored, and where it was anchored.
    bool m_anchored = false;
    bool m_hadSamples = false;
    HostTime m_anchor;
    qint64 m_framesSinceAnchor = 0;
    bool m_ready = false;
    bool m_failed = false;
};

} // namespace platform
