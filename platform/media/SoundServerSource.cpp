/*
 * Records a sound server source as a live GStreamer element derived from appsrc. Going from NULL
 * to READY opens the record stream, whose callbacks bring chunks on the sound server's thread.
 * While the element plays, each chunk is placed on the running time, trimmed of what precedes the
 * start and given to the gatherer, which passes larger buffers to the appsrc queue. The state
 * change code and the callbacks share one SourceState, coordinated by its atomic flags: format and
 * gatherer have to be in place before playing is set.
 */
#include "platform/media/SoundServerSource.h"

#include "platform/audio/PulseRecordStream.h"
#include "platform/media/AudioChunkGatherer.h"
#include "platform/media/MediaLogging.h"

#include <atomic>
#include <chrono>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <memory>
#include <new>
#include <optional>

GST_DEBUG_CATEGORY_STATIC(qmo_sound_server_source_debug);
#define GST_CAT_DEFAULT qmo_sound_server_source_debug

namespace platform {

namespace {

// What the element may hold for a slow pipeline before it drops new samples.
constexpr guint64 QueuedTime = 4 * GST_SECOND;
// The shortest buffer the element hands on, so that the pipeline wakes less often than the server hands
// on blocks (20 ms, or 10 ms when a play-through records the same source): a little under two of the
// longer blocks, so that two of them make one buffer whatever their rounding.
constexpr std::chrono::microseconds PushedTime{35'000};

// The C++ state of one element, kept apart from the C instance structure because it has members
// with constructors and destructors.
struct SourceState {
    QString sourceName;
    std::unique_ptr<PulseRecordStream> stream;
    // Set before the element plays; the sound server's thread reads only this, never the stream.
    PulseRecordStream::Format format;
    // The sound server's thread only, once the format is set.
    std::optional<AudioChunkGatherer> gatherer;
    // Gates the callbacks: while false, chunks are discarded and neither format nor gatherer is
    // touched.
    std::atomic<bool> playing = false;
    // Set on each change to PLAYING and taken by the first chunk with usable frames, which then
    // counts as discontinuous.
    std::atomic<bool> restart = true;
    // Stays set after the first failure, so one element logs at most one failed push instead of
    // one per buffer.
    std::atomic<bool> pushFailureLogged = false;
};

} // namespace

} // namespace platform

// GObject allocates and frees instances as raw memory, so the state lives in aligned storage that
// init constructs and finalize destroys by hand.
struct QmoSoundServerSource {
    GstAppSrc parent;
    alignas(platform::SourceState) unsigned char storage[sizeof(platform::SourceState)];
};

struct QmoSoundServerSourceClass {
    GstAppSrcClass parent_class;
};

G_DEFINE_TYPE(QmoSoundServerSource, qmo_sound_server_source, GST_TYPE_APP_SRC)

namespace platform {

namespace {

enum { PropertyDevice = 1 };

QmoSoundServerSource* sourceOf(gpointer object)
{
    return reinterpret_cast<QmoSoundServerSource*>(object);
}

// Valid only between instance init and finalize, while a SourceState lives in the storage.
SourceState& stateOf(gpointer object)
{
    return *std::launder(reinterpret_cast<SourceState*>(sourceOf(object)->storage));
}

// The sample format is fixed to 16-bit little-endian, so the record stream has to deliver just
// that; only rate and channel count follow it.
CapsRef capsFor(const PulseRecordStream::Format& format)
{
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, format.rate, format.channels, nullptr);
    return CapsRef::adopt(gst_audio_info_to_caps(&info));
}

void handOn(GstElement* element, SourceState& state, BufferRef buffer)
{
    const GstFlowReturn pushed = gst_app_src_push_buffer(GST_APP_SRC(element), buffer.release());
    // Flushing and end of stream are normal answers while a pipeline stops, so they are not
    // logged.
    if (pushed != GST_FLOW_OK && pushed != GST_FLOW_FLUSHING && pushed != GST_FLOW_EOS &&
        !state.pushFailureLogged.exchange(true))
        qCWarning(lcMedia) << "The sound source" << state.sourceName
                           << "could not hand on its samples:" << gst_flow_get_name(pushed);
}

// The chunk's frames go to the gatherer at their running time on the element's clock, with the frames
// captured before the element started left out.
void push(GstElement* element, const PulseRecordStream::Chunk& chunk)
{
    SourceState& state = stateOf(element);
    if (!state.playing)
        return;
    const auto frameSize = gsize(state.format.bytesPerFrame());
    const int rate = state.format.rate;
    const gsize frames = chunk.bytes / frameSize;
    gsize skipped = 0;
    // Capture time and base time must come from the same clock for this difference to be a running
    // time. It is negative for sound captured before the element started.
    const qint64 runningTime = chunk.captureTime.nanoseconds() - qint64(gst_element_get_base_time(element));
    // Rounding up keeps the first kept frame from lying before zero, which would wrap as an
    // unsigned clock time. At 48000 Hz, -10,010,000 ns is 480.48 frames, so 481 are skipped and
    // the start becomes 10,833 ns.
    if (runningTime < 0)
        skipped = gsize(gst_util_uint64_scale_int_ceil(guint64(-runningTime), rate, GST_SECOND));
    // Leaving before the restart flag is taken keeps it for the first chunk that has frames to
    // contribute.
    if (skipped >= frames)
        return;
    // What was gathered before a pause is not sound of this run.
    const bool restarted = state.restart.exchange(false);
    if (restarted)
        state.gatherer->clear();
    const qint64 start = runningTime + qint64(gst_util_uint64_scale_int(skipped, GST_SECOND, rate));
    state.gatherer->add(static_cast<const guint8*>(chunk.data) + skipped * frameSize, frames - skipped,
                        GstClockTime(start), chunk.discontinuous || restarted,
                        [element, &state](BufferRef buffer) { handOn(element, state, std::move(buffer)); });
}

// The callbacks hold the element as a bare pointer, so the stream must be gone before the element
// is; dispose() sees to that.
bool openStream(GstElement* element)
{
    SourceState& state = stateOf(element);
    PulseRecordStream::Reader reader{
        [element](const PulseRecordStream::Chunk& chunk) { push(element, chunk); },
        [element](const Error&) {
            // What was captured before the source went goes on first.
            SourceState& failing = stateOf(element);
            if (failing.playing)
                failing.gatherer->handOnGathered(
                    [element, &failing](BufferRef buffer) { handOn(element, failing, std::move(buffer)); });
            GST_ELEMENT_ERROR(element, RESOURCE, READ, ("The sound source went away."),
                              ("the sound server ended the record stream"));
        }};
    // Chunks that arrive before the format and gatherer are set below are ignored, because playing
    // is still false at this point.
    auto stream = PulseRecordStream::open(PulseConnection::shared(), state.sourceName,
                                          QString::fromUtf8(GST_ELEMENT_NAME(element)), std::move(reader));
    if (!stream) {
        GST_ELEMENT_ERROR(element, RESOURCE, OPEN_READ, ("The sound source cannot be opened."),
                          ("%s", stream.error().localizedDescription().toUtf8().constData()));
        return false;
    }
    state.stream = std::move(stream.value());
    state.format = state.stream->format();
    // The threshold is in frames: 35,000 microseconds at 48000 Hz are 1680, which one 20 ms block
    // of 960 does not reach but two do.
    state.gatherer.emplace(
        state.format.bytesPerFrame(), state.format.rate,
        gsize(gst_util_uint64_scale_int(guint64(PushedTime.count()), state.format.rate, 1'000'000)));
    gst_app_src_set_caps(GST_APP_SRC(element), capsFor(state.format).get());
    return true;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    SourceState& state = stateOf(element);
    // Opening before the parent's change lets a missing source fail the transition at once.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !openStream(element))
        return GST_STATE_CHANGE_FAILURE;
    // Cleared before the parent pauses, so that chunks arriving from here on are discarded.
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED)
        state.playing = false;
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(qmo_sound_server_source_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING && result != GST_STATE_CHANGE_FAILURE) {
        // The restart flag goes up before playing does; in the other order a chunk could slip in
        // between and be joined to sound from before the pause.
        state.restart = true;
        state.playing = true;
    }
    // Closed only after the parent has finished its own shutdown.
    if (transition == GST_STATE_CHANGE_READY_TO_NULL)
        state.stream.reset();
    return result;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    if (id != PropertyDevice) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    // The property is construct-only, so the name is settled before the stream can be opened.
    stateOf(object).sourceName = QString::fromUtf8(g_value_get_string(value));
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    if (id != PropertyDevice) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    g_value_set_string(value, stateOf(object).sourceName.toUtf8().constData());
}

void dispose(GObject* object)
{
    // No sample may arrive once the element is being torn down, whatever state it was left in.
    stateOf(object).playing = false;
    // GObject may run dispose more than once; resetting an empty stream does nothing. The rest of
    // the state stays until finalize, since it may still be accessed.
    stateOf(object).stream.reset();
    G_OBJECT_CLASS(qmo_sound_server_source_parent_class)->dispose(object);
}

void finalize(GObject* object)
{
    // The destructor must run before the parent's finalize, which leads to the instance memory
    // being freed.
    stateOf(object).~SourceState();
    G_OBJECT_CLASS(qmo_sound_server_source_parent_class)->finalize(object);
}

} // namespace

ElementRef SoundServerSource::create(const QString& sourceName, const char* name)
{
    // Buffers carry their own running times, so appsrc must not stamp them. With byte and buffer
    // limits at 0, only the 4 s time limit bounds the queue; beyond it the oldest buffers are
    // dropped, and a push does not block the sound server's thread.
    ElementRef element = ElementRef::adopt(GST_ELEMENT(g_object_new(
        qmo_sound_server_source_get_type(), "name", name, "device", sourceName.toUtf8().constData(),
        "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE, "max-bytes",
        guint64(0), "max-buffers", guint64(0), "max-time", QueuedTime, "leaky-type",
        GST_APP_LEAKY_TYPE_DOWNSTREAM, nullptr)));
    return element;
}

} // namespace platform

static void qmo_sound_server_source_class_init(QmoSoundServerSourceClass* sourceClass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(sourceClass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(sourceClass);
    GST_DEBUG_CATEGORY_INIT(qmo_sound_server_source_debug, "qmosoundserversource", 0, "Sound server source");
    objectClass->set_property = platform::setProperty;
    objectClass->get_property = platform::getProperty;
    objectClass->dispose = platform::dispose;
    objectClass->finalize = platform::finalize;
    g_object_class_install_property(
        objectClass, platform::PropertyDevice,
        g_param_spec_string(
            "device", "Device", "The sound server source to record", nullptr,
            GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
    elementClass->change_state = platform::changeState;
    gst_element_class_set_static_metadata(elementClass, "Sound server source", "Source/Audio",
                                          "Records a sound server source on the shared connection",
                                          "platform/media");
}

static void qmo_sound_server_source_init(QmoSoundServerSource* source)
{
    // Instance init runs before construct properties are applied, so setProperty() already finds a
    // living state.
    new (source->storage) platform::SourceState();
}
