/*
 * Plays a sound held in memory through a GStreamer pipeline that is filled and paused ahead of
 * time, so that starting it only means setting a base time and going to PLAYING. The whole sound
 * is pushed as one buffer at time zero, followed by end of stream. Bus messages arrive on the
 * thread that posts them and are passed to the main queue, where the status changes. play() is
 * accepted only after that has reported the pipeline ready.
 */
#include "platform/media/SoundBufferPlayer.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/MediaLogging.h"

#include <cstring>
#include <gst/app/gstappsrc.h>

namespace platform {

namespace {

using WeakPlayer = std::weak_ptr<SoundBufferPlayer>;

// Timestamp zero puts the first sample at running time zero, which play() maps to the start
// instant. An empty sound still gets 4 zeroed bytes, so the buffer is never of size zero.
BufferRef copyIntoBuffer(const SoundBuffer& sound)
{
    const gsize bytes = sound.samples().size() * sizeof(float);
    BufferRef buffer = BufferRef::adopt(gst_buffer_new_allocate(nullptr, std::max<gsize>(bytes, 4), nullptr));
    GstMapInfo map;
    if (gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) {
        std::memset(map.data, 0, map.size);
        std::memcpy(map.data, sound.samples().data(), bytes);
        gst_buffer_unmap(buffer.get(), &map);
    }
    GST_BUFFER_PTS(buffer.get()) = 0;
    GST_BUFFER_DURATION(buffer.get()) = GstClockTime(sound.duration() * GST_SECOND);
    return buffer;
}

} // namespace

std::shared_ptr<SoundBufferPlayer> SoundBufferPlayer::create(SoundBuffer buffer, const QString& device)
{
    MediaFramework::initialize();
    // Preparation waits until the shared pointer exists, since weak_from_this() gives an empty
    // pointer inside the constructor. A failure in prepare() comes before a handler can be set, so
    // callers should also look at status().
    auto player = std::make_shared<SoundBufferPlayer>(Token{}, std::move(buffer));
    player->prepare(device);
    return player;
}

SoundBufferPlayer::SoundBufferPlayer(Token, SoundBuffer buffer)
    : m_buffer(std::move(buffer))
{}

SoundBufferPlayer::~SoundBufferPlayer()
{
    // The pipeline is empty when prepare() failed before storing it.
    if (!m_pipeline)
        return;
    // Stopping comes first, so that the elements are shut down before the handler goes. Clearing
    // the handler also frees its weak pointer.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    const BusRef bus = BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

void SoundBufferPlayer::prepare(const QString& device)
{
    const ElementRef pipeline = makeElement("pipeline");
    const ElementRef source = makeElement("appsrc");
    const ElementRef convert = makeElement("audioconvert");
    const ElementRef resample = makeElement("audioresample");
    const ElementRef sink = makeElement("pulsesink");
    if (!pipeline || !source || !convert || !resample || !sink) {
        qCWarning(lcMedia) << "The sound player lacks an element";
        return setStatus(Status::Failed);
    }
    const CapsRef caps = CapsRef::adopt(gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING, "interleaved", "rate",
        G_TYPE_INT, m_buffer.sampleRate(), "channels", G_TYPE_INT, m_buffer.channels(), nullptr));
    g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
    if (!device.isEmpty())
        g_object_set(sink.get(), "device", device.toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), convert.get(), resample.get(), sink.get(),
                     nullptr);
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), sink.get(), nullptr)) {
        qCWarning(lcMedia) << "The sound player's elements could not be linked";
        return setStatus(Status::Failed);
    }
    // The host clock drives the pipeline; play() sets the base time, so nothing is chosen at PLAYING.
    const ClockRef clock = ClockRef::adopt(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(pipeline.get()), clock.get());
    // With no start time the pipeline leaves the base time alone when it goes to PLAYING;
    // otherwise it would overwrite the one from play().
    gst_element_set_start_time(pipeline.get(), GST_CLOCK_TIME_NONE);

    const BusRef bus = BusRef::adopt(gst_element_get_bus(pipeline.get()));
    // The handler owns a heap copy of a weak pointer: a strong one would keep the player alive
    // through its own pipeline.
    gst_bus_set_sync_handler(bus.get(), &SoundBufferPlayer::busMessage, new WeakPlayer(weak_from_this()),
                             [](gpointer data) { delete static_cast<WeakPlayer*>(data); });
    m_pipeline = pipeline;
    BufferRef data = copyIntoBuffer(m_buffer);
    // push_buffer takes the reference it is given.
    gst_app_src_push_buffer(GST_APP_SRC(source.get()), data.release());
    gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
    // Pausing prerolls the sink with the first samples; its completion arrives later as
    // ASYNC_DONE.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcMedia) << "The sound player could not reach the sound server";
        setStatus(Status::Failed);
    }
}

GstBusSyncReply SoundBufferPlayer::busMessage(GstBus*, GstMessage* message, gpointer data)
{
    // A sync handler that answers GST_BUS_DROP must release the message itself, so it is adopted
    // here. Dropping also keeps messages from piling up on a bus that nobody reads.
    const MessageRef owned = MessageRef::adopt(message);
    const WeakPlayer weak = *static_cast<WeakPlayer*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) {
        DispatchQueue::main().async([weak] {
            // Only an unknown status may become ready, so a late ASYNC_DONE cannot undo a failure.
            if (const auto self = weak.lock(); self && self->m_status == Status::Unknown)
                self->setStatus(Status::ReadyToPlay);
        });
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* parsed = nullptr;
        gst_message_parse_error(message, &parsed, nullptr);
        const OwnedError error(parsed);
        qCWarning(lcMedia) << "The sound player failed:" << (error ? error->message : "unknown error");
        DispatchQueue::main().async([weak] {
            if (const auto self = weak.lock())
                self->setStatus(Status::Failed);
        });
    }
    return GST_BUS_DROP;
}

// The status is stored before the handler runs, so the handler may call play() at once on
// ReadyToPlay.
void SoundBufferPlayer::setStatus(Status status)
{
    m_status = status;
    if (m_statusHandler)
        m_statusHandler(status);
}

bool SoundBufferPlayer::play(HostTime startTime)
{
    if (m_playing || m_status != Status::ReadyToPlay)
        return false;
    // A buffer sounds at base time plus its timestamp, so the base time is the start instant
    // itself. Negative instants become 0 because the clock time is unsigned.
    gst_element_set_base_time(m_pipeline.get(), GstClockTime(std::max<qint64>(0, startTime.nanoseconds())));
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcMedia) << "The sound player could not start";
        setStatus(Status::Failed);
        return false;
    }
    // This is not reset anywhere, which limits a player to one successful start.
    m_playing = true;
    m_startTime = startTime;
    return true;
}

} // namespace platform
