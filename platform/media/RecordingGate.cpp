/*
 * Splits one incoming stream into a separate output per recording, cut and re-stamped to that
 * recording's own time. chain() works out a buffer's host time, reports it to the timeline, gets
 * the horizon back and queues the buffer; releaseDecided() then takes from the front of the queue
 * what the horizon has passed. Kept parts and the events around them are collected in a list while
 * the state lock is held, and deliver() pushes that list once the lock is released. The state lock
 * is taken before the timeline's own, so the timeline must not call back into a gate.
 */
#include "platform/media/RecordingGate.h"

#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"

#include <chrono>
#include <deque>
#include <gst/audio/audio.h>
#include <map>
#include <mutex>
#include <new>
#include <vector>

GST_DEBUG_CATEGORY_STATIC(qmo_recording_gate_debug);
#define GST_CAT_DEFAULT qmo_recording_gate_debug

namespace platform {

namespace {

constexpr const char* FinishEventName = "qmo-finish-recording";

// A buffer waiting to be decided, with the half-open interval [begin, end) of host time it covers.
// A video buffer without a duration has end equal to begin.
struct HeldBuffer {
    BufferRef buffer;
    HostTime begin;
    HostTime end;
};

// One recording's output on this gate. started and finished go from false to true once, so the
// opening events and the EOS are queued a single time per pad.
struct OutputPad {
    PadRef pad;
    bool started = false;
    bool finished = false;
    // Position of the pad's first audio sample within the recording. A branch whose first kept
    // sample comes 20 ms into a recording at 48 kHz gets 960 here.
    qint64 sampleBase = 0;
    // Audio samples, or video frames, queued so far. While it is zero, release() treats the next
    // piece as the pad's first.
    qint64 samplesWritten = 0;
};

// What the streaming thread pushes once the state lock is released.
struct Delivery {
    // An entry carries either an event or a buffer, and deliver() tests the event first. Its own
    // pad reference keeps the pad alive if releasePad() runs between collecting and pushing.
    PadRef pad;
    EventRef event;
    BufferRef buffer;
};

struct GateState {
    // Guards the stream state and the pads. timeline, handler and branch are set in create()
    // before the element is handed out, and chain() reads them without the lock.
    std::mutex mutex;
    std::shared_ptr<RecordingTimeline> timeline;
    RecordingGate::SampleHandler handler;
    int branch = -1;
    bool branchOpen = false;
    GstSegment segment{};
    CapsRef caps;
    bool isAudio = false;
    GstAudioInfo audioInfo{};
    // Undecided buffers in order of arrival, the oldest at the front.
    std::deque<HeldBuffer> held;
    // How far this branch's own stream has come: nothing before it can arrive any more.
    HostTime reached = HostTime::min();
    std::map<int, OutputPad> pads;
};

} // namespace

} // namespace platform

// GObject allocates instances as plain memory and runs no C++ constructor, so the state lives in
// raw bytes that the init function constructs in place and finalize() destroys. parent has to stay
// the first member for the GObject casts to work.
struct QmoRecordingGate {
    GstElement parent;
    GstPad* sinkpad;
    alignas(platform::GateState) unsigned char storage[sizeof(platform::GateState)];
};

struct QmoRecordingGateClass {
    GstElementClass parent_class;
};

G_DEFINE_TYPE(QmoRecordingGate, qmo_recording_gate, GST_TYPE_ELEMENT)

namespace platform {

namespace {

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src_%u", GST_PAD_SRC, GST_PAD_REQUEST, GST_STATIC_CAPS_ANY);

QmoRecordingGate* gateOf(gpointer object)
{
    return reinterpret_cast<QmoRecordingGate*>(object);
}

GateState& stateOf(QmoRecordingGate* gate)
{
    return *std::launder(reinterpret_cast<GateState*>(gate->storage));
}

std::chrono::nanoseconds audioSamplesToTime(qint64 samples, int rate)
{
    return std::chrono::nanoseconds(gst_util_uint64_scale_int(guint64(samples), GST_SECOND, rate));
}

// Index of the first sample of a buffer beginning at `begin` whose time is at or after `time`.
qint64 sampleIndexAt(HostTime begin, HostTime time, int rate)
{
    if (time <= begin)
        return 0;
    // Rounding up leaves out a sample that starts before `time`: 10 µs after begin at 48 kHz is
    // 0.48 samples, which gives index 1. It also undoes the rounding down in audioSamplesToTime():
    // 1024 samples last 21333333 ns, which is 1023.99998 samples and comes back as 1024.
    return qint64(gst_util_uint64_scale_int_ceil(guint64((time - begin).count()), rate, GST_SECOND));
}

// Queues the events GStreamer requires ahead of data, in their fixed order: stream-start, caps,
// segment. Does nothing on a pad that has already started, so callers may call it before each
// piece.
void startPadIfNeeded(QmoRecordingGate* gate, GateState& state, OutputPad& output, int recording,
                      std::vector<Delivery>& deliveries)
{
    if (output.started)
        return;
    output.started = true;
    const OwnedString streamId(
        gst_pad_create_stream_id_printf(output.pad.get(), GST_ELEMENT(gate), "%d", recording));
    EventRef streamStart = EventRef::adopt(gst_event_new_stream_start(streamId.get()));
    gst_event_set_group_id(streamStart.get(), gst_util_group_id_next());
    deliveries.push_back({output.pad, std::move(streamStart), {}});
    if (state.caps)
        deliveries.push_back({output.pad, EventRef::adopt(gst_event_new_caps(state.caps.get())), {}});
    // A default time segment begins at 0, so the recording-relative timestamps set on the buffers
    // are also their running times.
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    deliveries.push_back({output.pad, EventRef::adopt(gst_event_new_segment(&segment)), {}});
}

// Cuts the samples of one kept span out of a held buffer. For a 480-sample buffer at 48 kHz and a
// span that begins 4 ms into it and runs past its end, first is 192 and last is 480, so 288
// samples go out. Both edges use the same rounding, so two spans that meet neither share a sample
// nor lose one.
void deliverAudio(GateState& state, OutputPad& output, const HeldBuffer& held,
                  const RecordingTimeline::KeptSpan& span, bool firstOfPad, std::vector<Delivery>& deliveries)
{
    const int rate = GST_AUDIO_INFO_RATE(&state.audioInfo);
    const int frameSize = GST_AUDIO_INFO_BPF(&state.audioInfo);
    const qint64 frames = qint64(gst_buffer_get_size(held.buffer.get()) / guint(frameSize));
    const qint64 first = std::min(frames, sampleIndexAt(held.begin, span.begin, rate));
    const qint64 last = std::min(frames, sampleIndexAt(held.begin, span.end, rate));
    // A span shorter than a sample can fall between two sample starts and keep nothing.
    if (last <= first)
        return;
    // The timeline's output time is used for the first piece alone. Later pieces continue from the
    // sample count, so a resume after a pause follows on without a gap or an overlap from
    // rounding.
    if (firstOfPad)
        output.sampleBase =
            qint64(gst_util_uint64_scale_int_round(guint64(span.outputBegin.count()), rate, GST_SECOND));
    // The copied region has its own timestamps and flags, so the same held buffer can be cut again
    // for another span.
    const BufferRef owned =
        BufferRef::adopt(gst_buffer_copy_region(held.buffer.get(), GstBufferCopyFlags(GST_BUFFER_COPY_ALL),
                                                gsize(first * frameSize), gsize((last - first) * frameSize)));
    GstBuffer* part = owned.get();
    const qint64 position = output.sampleBase + output.samplesWritten;
    GST_BUFFER_PTS(part) = guint64(audioSamplesToTime(position, rate).count());
    GST_BUFFER_DTS(part) = GST_CLOCK_TIME_NONE;
    // The duration is the difference of two converted positions, so each buffer ends exactly where
    // the next begins. With 1024-sample buffers at 48 kHz from position 0 the durations are
    // 21333333, 21333333 and 21333334 ns; converting 1024 each time would lose a nanosecond by the
    // third.
    GST_BUFFER_DURATION(part) =
        guint64(audioSamplesToTime(position + last - first, rate).count()) - GST_BUFFER_PTS(part);
    GST_BUFFER_OFFSET(part) = guint64(position);
    GST_BUFFER_OFFSET_END(part) = guint64(position + last - first);
    if (firstOfPad)
        GST_BUFFER_FLAG_SET(part, GST_BUFFER_FLAG_DISCONT);
    output.samplesWritten += last - first;
    deliveries.push_back({output.pad, {}, owned});
}

void deliverVideo(OutputPad& output, const HeldBuffer& held, const RecordingTimeline::KeptSpan& span,
                  bool firstOfPad, std::vector<Delivery>& deliveries)
{
    if (span.begin != held.begin)
        return;
    // gst_buffer_copy() shares the pixel memory and copies the metadata, so the new timestamp does
    // not reach the held buffer.
    const BufferRef owned = BufferRef::adopt(gst_buffer_copy(held.buffer.get()));
    GstBuffer* frame = owned.get();
    GST_BUFFER_PTS(frame) = guint64(span.outputBegin.count());
    GST_BUFFER_DTS(frame) = GST_CLOCK_TIME_NONE;
    if (firstOfPad)
        GST_BUFFER_FLAG_SET(frame, GST_BUFFER_FLAG_DISCONT);
    output.samplesWritten += 1;
    deliveries.push_back({output.pad, {}, owned});
}

// Audio is kept by the sample, a video frame by its start.
HostTime keptEnd(const GateState& state, const HeldBuffer& held)
{
    // One nanosecond is enough to ask the timeline about a video frame's start: [begin, begin + 1)
    // overlaps a kept span exactly when begin lies inside it.
    return state.isAudio ? held.end : held.begin + std::chrono::nanoseconds(1);
}

// Queues a held buffer's kept parts for each recording that wants them. One buffer can give
// several spans, for example when a short pause falls inside it or when one recording stops and
// the next starts within it.
void release(QmoRecordingGate* gate, GateState& state, const HeldBuffer& held,
             std::vector<Delivery>& deliveries)
{
    for (const RecordingTimeline::KeptSpan& span :
         state.timeline->keptSpans(held.begin, keptEnd(state, held))) {
        // A span whose recording has no open pad on this gate is dropped.
        auto found = state.pads.find(span.recording);
        if (found == state.pads.end() || found->second.finished)
            continue;
        OutputPad& output = found->second;
        // Read before startPadIfNeeded(), which sets started.
        const bool firstOfPad = !output.started;
        startPadIfNeeded(gate, state, output, span.recording, deliveries);
        // A pad can be started and still have nothing written, when its first span held no whole
        // sample start. The next piece then still has to set the sample base and carry the DISCONT
        // flag.
        if (state.isAudio)
            deliverAudio(state, output, held, span, firstOfPad || output.samplesWritten == 0, deliveries);
        else
            deliverVideo(output, held, span, firstOfPad || output.samplesWritten == 0, deliveries);
    }
}

bool isDecided(const GateState& state, const HeldBuffer& held, HostTime horizon)
{
    // Commands take effect after the horizon at the earliest, so what lies at or before it can no
    // longer change. Audio needs its whole interval decided because a cut may fall anywhere in it;
    // a video frame needs just its start.
    return state.isAudio ? held.end <= horizon : held.begin <= horizon;
}

// Ends a recording's stream. A pad that never received data is started first, so its EOS still
// follows a complete set of opening events.
void finishPad(QmoRecordingGate* gate, GateState& state, int recording, OutputPad& output,
               std::vector<Delivery>& deliveries)
{
    if (output.finished)
        return;
    startPadIfNeeded(gate, state, output, recording, deliveries);
    output.finished = true;
    deliveries.push_back({output.pad, EventRef::adopt(gst_event_new_eos()), {}});
}

// Releases what the horizon has decided and ends the recordings whose stop lies behind it and behind this
// branch's own stream: a branch that lags the others still has samples before the stop to come.
void releaseDecided(QmoRecordingGate* gate, GateState& state, HostTime horizon,
                    std::vector<Delivery>& deliveries)
{
    // Stops at the first undecided buffer, which keeps the output in order of arrival.
    while (!state.held.empty() && isDecided(state, state.held.front(), horizon)) {
        release(gate, state, state.held.front(), deliveries);
        state.held.pop_front();
    }
    for (auto& [recording, output] : state.pads) {
        const HostTime stop = state.timeline->stopTime(recording);
        if (output.finished || stop == RecordingTimeline::Infinity || stop > horizon || state.reached < stop)
            continue;
        // EOS has to wait for audio that straddles the stop. With a stop at 100 ms, a buffer
        // covering 95 to 105 ms and a horizon of 102 ms, the stop is passed but the buffer is
        // still held; it goes out, and EOS after it, once the horizon reaches 105 ms.
        const bool heldBeforeStop = !state.held.empty() && state.held.front().begin < stop;
        if (!heldBeforeStop)
            finishPad(gate, state, recording, output, deliveries);
    }
}

// Pushes in the order collected. It must run without the state lock: downstream may answer a push
// with a caps query, and srcQuery() takes that same non-recursive mutex.
void deliver(std::vector<Delivery>& deliveries)
{
    for (Delivery& delivery : deliveries) {
        if (delivery.event) {
            // Read before the push, which takes over the event.
            const GstEventType type = GST_EVENT_TYPE(delivery.event.get());
            if (!gst_pad_push_event(delivery.pad.get(), delivery.event.release()))
                GST_DEBUG_OBJECT(delivery.pad.get(), "%s event not taken", gst_event_type_get_name(type));
            continue;
        }
        // A recording whose writer failed or has finished refuses data; the others still get theirs.
        const GstFlowReturn flow = gst_pad_push(delivery.pad.get(), delivery.buffer.release());
        // Error results are numbered below GST_FLOW_EOS. Not linked, flushing and EOS are ordinary
        // for a recording that is being taken down and are logged at debug level.
        if (flow < GST_FLOW_EOS)
            GST_WARNING_OBJECT(delivery.pad.get(), "recording refused a buffer: %s", gst_flow_get_name(flow));
        else if (flow != GST_FLOW_OK)
            GST_DEBUG_OBJECT(delivery.pad.get(), "push: %s", gst_flow_get_name(flow));
    }
}

// The base time plus the running time of the buffer's start, both on the monotonic clock.
std::optional<HostTime> hostTimeOf(QmoRecordingGate* gate, const GateState& state, GstBuffer* buffer)
{
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return std::nullopt;
    // Gives GST_CLOCK_TIME_NONE for a timestamp outside the segment; the caller then drops the
    // buffer.
    const guint64 running =
        gst_segment_to_running_time(&state.segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (running == GST_CLOCK_TIME_NONE)
        return std::nullopt;
    return HostTime::fromNanoseconds(qint64(gst_element_get_base_time(GST_ELEMENT(gate)) + running));
}

// For audio the length comes from the byte count and not from the buffer's own duration, so that
// the end of the interval agrees with the number of samples deliverAudio() can cut.
std::chrono::nanoseconds durationOf(const GateState& state, GstBuffer* buffer)
{
    if (state.isAudio && GST_AUDIO_INFO_BPF(&state.audioInfo) > 0) {
        const gsize frames = gst_buffer_get_size(buffer) / guint(GST_AUDIO_INFO_BPF(&state.audioInfo));
        return audioSamplesToTime(qint64(frames), GST_AUDIO_INFO_RATE(&state.audioInfo));
    }
    return std::chrono::nanoseconds(GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
}

// The streaming thread's entry point. Horizon progress made by other branches takes effect here
// with this branch's next buffer, which is why a branch that has gone silent needs the finish
// event. It returns GST_FLOW_OK whatever the recordings answer, so one that fails does not stop
// the stream for the others.
GstFlowReturn chain(GstPad*, GstObject* parent, GstBuffer* incoming)
{
    QmoRecordingGate* gate = gateOf(parent);
    GateState& state = stateOf(gate);
    BufferRef buffer = BufferRef::adopt(incoming);
    CapsRef caps;
    std::optional<HostTime> hostTime;
    {
        const std::lock_guard lock(state.mutex);
        hostTime = hostTimeOf(gate, state, buffer.get());
        caps = state.caps;
    }
    if (!hostTime)
        return GST_FLOW_OK;
    // Called without the lock, so a slow handler does not block pad requests or caps queries. It
    // sees a buffer before that buffer is held, whether or not a recording is running.
    if (state.handler)
        state.handler(buffer.get(), caps.get(), *hostTime);
    const HostTime horizon = state.timeline->noteSample(state.branch, *hostTime);

    std::vector<Delivery> deliveries;
    {
        const std::lock_guard lock(state.mutex);
        // Taken before the next line moves the buffer away.
        const std::chrono::nanoseconds duration = durationOf(state, buffer.get());
        state.held.push_back({std::move(buffer), *hostTime, *hostTime + duration});
        // The maximum keeps a buffer with an earlier timestamp from moving the branch back.
        state.reached = std::max(state.reached, keptEnd(state, state.held.back()));
        releaseDecided(gate, state, horizon, deliveries);
    }
    deliver(deliveries);
    return GST_FLOW_OK;
}

void storeCaps(GateState& state, GstCaps* caps)
{
    state.caps = CapsRef::retain(caps);
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    // Anything other than raw audio is handled like video: whole buffers, kept by their start.
    state.isAudio = structure && g_str_has_prefix(gst_structure_get_name(structure), "audio/x-raw");
    if (state.isAudio && !gst_audio_info_from_caps(&state.audioInfo, caps))
        GST_WARNING("audio caps without a sample layout: %" GST_PTR_FORMAT, static_cast<gpointer>(caps));
}

// Covers pads that are already running; a pad that starts later gets the stored caps from
// startPadIfNeeded().
void forwardCaps(GateState& state, GstCaps* caps, std::vector<Delivery>& deliveries)
{
    for (auto& [recording, output] : state.pads)
        if (output.started && !output.finished)
            deliveries.push_back({output.pad, EventRef::adopt(gst_event_new_caps(caps)), {}});
}

// The upstream stream has ended: everything held is decided as it stands, and every open recording ends.
void finishAll(QmoRecordingGate* gate, GateState& state, std::vector<Delivery>& deliveries)
{
    // With an infinite horizon no buffer counts as undecided, so the queue is emptied before the
    // pads get their EOS.
    releaseDecided(gate, state, RecordingTimeline::Infinity, deliveries);
    for (auto& [recording, output] : state.pads)
        finishPad(gate, state, recording, output, deliveries);
    if (state.branchOpen) {
        // An ended branch would otherwise hold back the horizon of the others until it counted as
        // stale. Clearing branchOpen keeps finalize() from removing it again.
        state.timeline->removeBranch(state.branch);
        state.branchOpen = false;
    }
}

// Ends one recording without waiting for the horizon: every held buffer that begins before its
// stop is released by what the timeline says now, to other recordings too. If the timeline has no
// stop for this number, stopTime() gives Infinity and the whole queue goes.
void finishRecording(QmoRecordingGate* gate, GateState& state, int recording,
                     std::vector<Delivery>& deliveries)
{
    auto found = state.pads.find(recording);
    if (found == state.pads.end())
        return;
    const HostTime stop = state.timeline->stopTime(recording);
    while (!state.held.empty() && state.held.front().begin < stop) {
        release(gate, state, state.held.front(), deliveries);
        state.held.pop_front();
    }
    finishPad(gate, state, recording, found->second, deliveries);
}

// Takes in upstream events and passes none of them on as they are, because each output pad has its
// own stream-start, caps, segment and EOS.
gboolean sinkEvent(GstPad*, GstObject* parent, GstEvent* incoming)
{
    const EventRef owned = EventRef::adopt(incoming);
    GstEvent* event = owned.get();
    QmoRecordingGate* gate = gateOf(parent);
    GateState& state = stateOf(gate);
    std::vector<Delivery> deliveries;
    {
        const std::lock_guard lock(state.mutex);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps* caps = nullptr;
            // The parsed caps belong to the event, so storeCaps() takes its own reference.
            gst_event_parse_caps(event, &caps);
            storeCaps(state, caps);
            forwardCaps(state, caps, deliveries);
            break;
        }
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            // hostTimeOf() uses this segment for the buffers that follow.
            gst_segment_copy_into(segment, &state.segment);
            break;
        }
        case GST_EVENT_EOS:
            finishAll(gate, state, deliveries);
            break;
        case GST_EVENT_FLUSH_STOP:
            // What was held from before the flush is dropped without reaching a recording.
            state.held.clear();
            break;
        case GST_EVENT_CUSTOM_DOWNSTREAM: {
            const GstStructure* structure = gst_event_get_structure(event);
            int recording = 0;
            if (gst_structure_has_name(structure, FinishEventName) &&
                gst_structure_get_int(structure, "recording", &recording))
                finishRecording(gate, state, recording, deliveries);
            break;
        }
        default:
            break;
        }
    }
    deliver(deliveries);
    return TRUE;
}

// Accepts any caps, also when they change in mid-stream; forwardCaps() hands them on to the
// running recordings.
gboolean sinkQuery(GstPad*, GstObject*, GstQuery* query)
{
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        gst_query_set_caps_result(query, filter ? filter : GST_CAPS_ANY);
        return TRUE;
    }
    case GST_QUERY_ACCEPT_CAPS:
        gst_query_set_accept_caps_result(query, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    GateState& state = stateOf(gateOf(parent));
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        const std::lock_guard lock(state.mutex);
        gst_query_set_caps_result(query, state.caps ? state.caps.get() : GST_CAPS_ANY);
        return TRUE;
    }
    case GST_QUERY_LATENCY:
        // The gate releases by data, not by clock: what follows it runs as a non-live stream.
        gst_query_set_latency(query, FALSE, 0, GST_CLOCK_TIME_NONE);
        return TRUE;
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

// The recording number comes from the pad's name, so "src_7" serves recording 7. A request without
// a name of that form is refused.
GstPad* requestNewPad(GstElement* element, GstPadTemplate* padTemplate, const gchar* name, const GstCaps*)
{
    guint recording = 0;
    if (!name || sscanf(name, "src_%u", &recording) != 1)
        return nullptr;
    GateState& state = stateOf(gateOf(element));
    const PadRef pad = PadRef::adopt(gst_pad_new_from_template(padTemplate, name));
    gst_pad_set_query_function(pad.get(), srcQuery);
    {
        const std::lock_guard lock(state.mutex);
        // Checked and inserted under one lock, so two requests for the same number cannot both
        // succeed.
        if (state.pads.count(int(recording))) {
            GST_WARNING_OBJECT(element, "pad %s requested twice", name);
            return nullptr;
        }
        state.pads[int(recording)] = OutputPad{pad};
    }
    // Called without the lock because adding a pad emits a signal, and its handlers may query the
    // pad. On failure the map entry is taken out again.
    if (!gst_element_add_pad(element, pad.get())) {
        GST_WARNING_OBJECT(element, "cannot add pad %s", name);
        const std::lock_guard lock(state.mutex);
        state.pads.erase(int(recording));
        return nullptr;
    }
    // The element holds the pad now; gst_element_request_pad() takes the caller's reference.
    return pad.get();
}

void releasePad(GstElement* element, GstPad* pad)
{
    GateState& state = stateOf(gateOf(element));
    {
        // Removed from the map first, so no further delivery is collected for this pad. The
        // element still holds its reference until gst_element_remove_pad() below.
        const std::lock_guard lock(state.mutex);
        for (auto it = state.pads.begin(); it != state.pads.end(); ++it)
            if (it->second.pad.get() == pad) {
                state.pads.erase(it);
                break;
            }
    }
    if (!gst_pad_set_active(pad, FALSE))
        GST_WARNING_OBJECT(pad, "cannot deactivate");
    if (!gst_element_remove_pad(element, pad))
        GST_WARNING_OBJECT(pad, "cannot remove");
}

void finalize(GObject* object)
{
    GateState& state = stateOf(gateOf(object));
    // The branch is still open here if the stream never reached its end.
    if (state.branchOpen && state.timeline)
        state.timeline->removeBranch(state.branch);
    // Undoes the placement new of the init function. It has to come before the parent's finalize,
    // after which the instance memory is freed.
    state.~GateState();
    G_OBJECT_CLASS(qmo_recording_gate_parent_class)->finalize(object);
}

} // namespace

ElementRef RecordingGate::create(std::shared_ptr<RecordingTimeline> timeline, SampleHandler handler,
                                 const char* name)
{
    MediaFramework::initialize();
    ElementRef element =
        ElementRef::adopt(GST_ELEMENT(g_object_new(qmo_recording_gate_get_type(), "name", name, nullptr)));
    GateState& state = stateOf(gateOf(element.get()));
    // Registered before the timeline pointer is moved into the state. A branch without samples
    // does not hold back the horizon yet.
    state.branch = timeline->addBranch();
    state.branchOpen = true;
    state.timeline = std::move(timeline);
    state.handler = std::move(handler);
    return element;
}

EventRef RecordingGate::newFinishEvent(int recording)
{
    return EventRef::adopt(
        gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new(FinishEventName, "recording",
                                                                            G_TYPE_INT, recording, nullptr)));
}

} // namespace platform

static void qmo_recording_gate_class_init(QmoRecordingGateClass* gateClass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(gateClass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(gateClass);
    GST_DEBUG_CATEGORY_INIT(qmo_recording_gate_debug, "qmorecordinggate", 0, "Recording gate");
    objectClass->finalize = platform::finalize;
    elementClass->request_new_pad = platform::requestNewPad;
    elementClass->release_pad = platform::releasePad;
    gst_element_class_add_static_pad_template(elementClass, &platform::sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &platform::srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Recording gate", "Filter",
                                          "Keeps the recorded spans of a stream", "platform/media");
}

static void qmo_recording_gate_init(QmoRecordingGate* gate)
{
    // Has to come first, since everything else touches the state through stateOf().
    new (gate->storage) platform::GateState();
    platform::GateState& state = platform::stateOf(gate);
    // A valid time segment for hostTimeOf() until the first segment event replaces it.
    gst_segment_init(&state.segment, GST_FORMAT_TIME);
    gate->sinkpad = gst_pad_new_from_static_template(&platform::sinkTemplate, "sink");
    gst_pad_set_chain_function(gate->sinkpad, platform::chain);
    gst_pad_set_event_function(gate->sinkpad, platform::sinkEvent);
    gst_pad_set_query_function(gate->sinkpad, platform::sinkQuery);
    if (!gst_element_add_pad(GST_ELEMENT(gate), gate->sinkpad))
        GST_ERROR_OBJECT(gate, "cannot add the sink pad");
}
