/*
 * Builds a GStreamer pipeline with one pulsesrc, audioconvert, audioresample, pulsesink chain per
 * input, and finds out whether a start worked. Devices are resolved and branches added first;
 * starting then waits for a first buffer at each sink or for an error on the bus. Both signals
 * arise on streaming threads and are queued to the main thread through the shared Watch, tagged
 * with their run. The first outcome clears m_starting, so later ones are ignored.
 */
#include "recording/systemaudio/AudioPlaythrough.h"

#include "foundation/ZQNSErrorBuilder.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Localization.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"
#include "recording/systemaudio/AudioHardwareAccess.h"
#include "recording/systemaudio/SystemAudioLogging.h"

using platform::ElementRef;

namespace {

// Short buffers keep what the user hears close to what plays, in microseconds.
constexpr gint64 SourceBufferTime = 40000;
// A quarter of the buffer time: the source moves data in pieces of 10 ms, four to its 40 ms
// buffer.
constexpr gint64 SourceLatencyTime = 10000;
constexpr gint64 SinkBufferTime = 40000;
constexpr gint64 SinkLatencyTime = 10000;

// Errors built here share one domain, code and description, so the failure reason, user info and
// underlying error are what tell them apart. The reason is also the key for its translation.
platform::Error playthroughError(const char* reason, const QVariantMap& userInfo = {},
                                 const std::optional<platform::Error>& underlying = std::nullopt)
{
    return ZQNSErrorBuilder::buildError([&](ZQNSErrorBuilder& builder) {
        builder.setDomain(AudioPlaythrough::ErrorDomain);
        builder.setCode(AudioPlaythrough::ErrorCode);
        builder.setUserInfo(userInfo);
        builder.setLocalizedDescription(platform::localized("Audio playthrough could not be setup."));
        builder.setLocalizedFailureReason(platform::localized(reason));
        builder.setUnderlyingError(underlying);
    });
}

platform::Error missingElement(const char* factory)
{
    return platform::Error(QStringLiteral("GStreamer"), 0,
                           {{platform::LocalizedDescriptionKey,
                             QStringLiteral("The GStreamer element %1 is not installed.").arg(factory)}});
}

// The reference is null when GStreamer cannot make the element, for instance when its plugin is
// not installed, so callers test it before use.
ElementRef makeElement(const char* factory)
{
    return ElementRef::adopt(gst_element_factory_make(factory, nullptr));
}

// The device whose sound an input id stands for: what plays on an output device is read from its monitor.
std::optional<QString> sourceNameForInput(const QString& uniqueID)
{
    const AudioObjectID device = audioDeviceForUID(uniqueID);
    if (device == 0)
        return std::nullopt;
    // An output device with the id "speakers" is read from "speakers.monitor"; a microphone with
    // the id "mic" keeps its id.
    return audioDeviceCanBeDefaultOutput(device) ? uniqueID + QStringLiteral(".monitor") : uniqueID;
}

bool isPlaybackSink(GstObject* object)
{
    // A message can come from an object that is no element, such as a pad, and an element need not
    // have a factory. Both cases give null here and count as not being a playback sink.
    GstElementFactory* factory =
        GST_IS_ELEMENT(object) ? gst_element_get_factory(GST_ELEMENT(object)) : nullptr;
    return factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") == 0;
}

} // namespace

platform::Result<std::unique_ptr<AudioPlaythrough>>
AudioPlaythrough::create(const QStringList& inputDeviceUIDs, const QString& outputDeviceUID)
{
    QStringList sourceNames;
    for (const QString& uniqueID : inputDeviceUIDs) {
        const std::optional<QString> sourceName = sourceNameForInput(uniqueID);
        if (!sourceName)
            return playthroughError("The input device could not be found.",
                                    {{QStringLiteral("deviceUID"), uniqueID}});
        sourceNames << *sourceName;
    }
    const AudioObjectID output = audioDeviceForUID(outputDeviceUID);
    if (output == 0 || !audioDeviceCanBeDefaultOutput(output))
        return playthroughError("The session rejected the output.");

    // Has to come before the constructor, which already makes a GStreamer element.
    platform::MediaFramework::initialize();
    std::unique_ptr<AudioPlaythrough> playthrough(new AudioPlaythrough(outputDeviceUID));
    if (!playthrough->m_pipeline)
        return playthroughError("The device input could not be created.", {}, missingElement("pipeline"));
    // The first branch that fails ends the build. Returning then destroys the partly built
    // play-through, whose destructor takes the pipeline down. An empty list gives a pipeline
    // without branches.
    for (const QString& sourceName : sourceNames)
        if (const platform::Status status = playthrough->addBranch(sourceName); !status)
            return status.error();
    return playthrough;
}

AudioPlaythrough::AudioPlaythrough(QString outputDeviceUID)
    : m_outputDeviceUID(std::move(outputDeviceUID))
    , m_watch(std::make_shared<Watch>())
    , m_pipeline(makeElement("pipeline"))
{
    m_watch->owner = this;
    m_pin.setDevice(m_outputDeviceUID);
    if (!m_pipeline)
        return;
    const platform::BusRef bus = platform::BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
    // A sync handler runs on the thread that posts the message, so errors arrive without a main
    // loop reading the bus. It gets its own heap copy of a weak pointer, freed by the last
    // argument when the handler is replaced or the bus goes, and so does not keep the Watch alive.
    gst_bus_set_sync_handler(bus.get(), &AudioPlaythrough::busMessage, new std::weak_ptr<Watch>(m_watch),
                             [](gpointer watch) { delete static_cast<std::weak_ptr<Watch>*>(watch); });
}

AudioPlaythrough::~AudioPlaythrough()
{
    m_watch->owner = nullptr;
    if (!m_pipeline)
        return;
    // Going to NULL stops the streaming threads before the handler is taken away. GStreamer also
    // requires an element to be in NULL before its last reference is dropped, which happens when
    // the members are destroyed.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    const platform::BusRef bus = platform::BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

GstBusSyncReply AudioPlaythrough::busMessage(GstBus*, GstMessage* message, gpointer watch)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return GST_BUS_PASS;
    GError* raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    const platform::OwnedError error(raw);
    const QString detail = QString::fromUtf8(error ? error.get()->message : "unknown error");
    qCWarning(lcSystemAudio, "Play-through: %s", qPrintable(detail));
    // A playback stream that cannot connect fails its caps, which the source then reports as a flow error;
    // only a source's own resource error is the input's.
    const bool inputFailed =
        !isPlaybackSink(GST_MESSAGE_SRC(message)) && error && error.get()->domain == GST_RESOURCE_ERROR;
    const FailingEnd end = inputFailed ? FailingEnd::Input : FailingEnd::Output;
    const std::weak_ptr<Watch> weak = *static_cast<std::weak_ptr<Watch>*>(watch);
    const std::shared_ptr<Watch> held = weak.lock();
    if (!held)
        return GST_BUS_PASS;
    // The run is read now, while the error is fresh, and not when the main thread gets to it. The
    // first start is run 1, a stop makes it 2 and the next start 3, so an error caught in run 1 is
    // ignored during run 3.
    platform::DispatchQueue::main().async([weak, run = held->run.load(), end, detail] {
        if (const auto current = weak.lock(); current && current->owner)
            current->owner->pipelineFailed(run, end, detail);
    });
    return GST_BUS_PASS;
}

platform::Status AudioPlaythrough::addBranch(const QString& sourceName)
{
    const ElementRef source = makeElement("pulsesrc");
    const ElementRef convert = makeElement("audioconvert");
    const ElementRef resample = makeElement("audioresample");
    if (!source || !convert || !resample)
        return playthroughError("The device input could not be created.", {}, missingElement("pulsesrc"));
    const QByteArray sourceDevice = sourceName.toUtf8();
    // The time constants must stay 64-bit: g_object_set takes untyped variable arguments and reads
    // these properties as gint64, so a plain int could be misread.
    g_object_set(source.get(), "device", sourceDevice.constData(), "buffer-time", SourceBufferTime,
                 "latency-time", SourceLatencyTime, nullptr);

    const ElementRef sink = makeElement("pulsesink");
    if (!sink)
        return playthroughError("The session rejected the output.", {}, missingElement("pulsesink"));
    // With sync off the sink plays buffers as they arrive instead of holding them until their
    // timestamps are due, which would add delay.
    g_object_set(sink.get(), "buffer-time", SinkBufferTime, "latency-time", SinkLatencyTime, "volume", 1.0,
                 "sync", FALSE, nullptr);

    // Elements must share a bin before they can be linked, so all four are added first.
    GstBin* bin = GST_BIN(m_pipeline.get());
    for (const ElementRef* element : {&source, &convert, &resample})
        if (!gst_bin_add(bin, element->get()))
            return playthroughError("The session rejected the input.");
    if (!gst_bin_add(bin, sink.get()))
        return playthroughError("The session rejected the output.");
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), nullptr))
        return playthroughError("The session rejected the input.");
    if (!gst_element_link(resample.get(), sink.get()))
        return playthroughError("The session rejected the output.");
    m_sinks << sink;
    m_pin.addSink(sink);
    return {};
}

void AudioPlaythrough::startRunning(StartCompletion completion)
{
    if (m_running) {
        // Queued, not called directly, so that the completion runs after startRunning has
        // returned, as it does for a fresh start.
        if (completion)
            platform::DispatchQueue::main().async([completion] { completion(std::nullopt); });
        return;
    }
    // Raised before the probes are placed and the state changes, since both the probes and the bus
    // handler copy this number.
    const quint64 run = ++m_watch->run;
    m_startCompletion = std::move(completion);
    m_starting = true;
    m_running = true;
    // The probes must be in place before the pipeline plays, or a first buffer could pass unseen
    // and the start would never finish.
    watchFirstBuffers();
    // Without sinks no buffer will ever report, so success is queued here. A stop in between
    // changes the run and cancels it.
    if (m_sinks.isEmpty()) {
        const std::weak_ptr<Watch> weak = m_watch;
        platform::DispatchQueue::main().async([weak, run] {
            if (const auto current = weak.lock(); current && current->owner && current->run == run)
                current->owner->finishStart(std::nullopt);
        });
    }
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Queued behind the errors the elements posted meanwhile, so that the first of them is the one told.
        const std::weak_ptr<Watch> weak = m_watch;
        platform::DispatchQueue::main().async([weak, run] {
            if (const auto current = weak.lock(); current && current->owner)
                current->owner->pipelineFailed(run, FailingEnd::Output,
                                               QStringLiteral("The pipeline did not start."));
        });
    }
}

void AudioPlaythrough::watchFirstBuffers()
{
    // A buffer reaches a playback sink only once its stream is connected on the output device (its caps,
    // which connect it, come first), and only after the input delivered it.
    m_branchesStarting = int(m_sinks.size());
    struct FirstBuffer {
        std::weak_ptr<Watch> watch;
        quint64 run;
    };
    for (const ElementRef& sink : std::as_const(m_sinks)) {
        const platform::PadRef pad = platform::PadRef::adopt(gst_element_get_static_pad(sink.get(), "sink"));
        gst_pad_add_probe(
            pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer data) {
                // Copied because removing the probe frees the original, possibly before the main
                // thread runs the task.
                const FirstBuffer first = *static_cast<FirstBuffer*>(data);
                platform::DispatchQueue::main().async([first] {
                    if (const auto current = first.watch.lock(); current && current->owner)
                        current->owner->branchStarted(first.run);
                });
                // Removal makes each probe report once. A probe left from a stopped run 1 still
                // fires in run 3 beside the new one, but its report carries 1 and is not counted.
                return GST_PAD_PROBE_REMOVE;
            },
            new FirstBuffer{m_watch, m_watch->run.load()},
            [](gpointer data) { delete static_cast<FirstBuffer*>(data); });
    }
}

void AudioPlaythrough::branchStarted(quint64 run)
{
    if (run != m_watch->run || !m_starting)
        return;
    // With two inputs the count goes from 2 to 1 at the first report and to 0 at the second, which
    // finishes the start.
    if (--m_branchesStarting <= 0)
        finishStart(std::nullopt);
}

void AudioPlaythrough::pipelineFailed(quint64 run, FailingEnd end, const QString& detail)
{
    // Once the start has finished, an error no longer stops the play-through; busMessage has
    // already logged it.
    if (run != m_watch->run || !m_starting)
        return;
    qCWarning(lcSystemAudio, "Play-through to %s did not start: %s", qPrintable(m_outputDeviceUID),
              qPrintable(detail));
    // Taken out before stopRunning, which would discard it. It is called last because it may
    // destroy this object, so no member may be used afterwards.
    const StartCompletion completion = std::exchange(m_startCompletion, {});
    stopRunning();
    const platform::Error underlying = platform::MediaErrors::runtimeFailure(detail);
    if (completion)
        completion(end == FailingEnd::Output
                       ? playthroughError("The session rejected the output.", {}, underlying)
                       : playthroughError("The device input could not be created.", {}, underlying));
}

void AudioPlaythrough::finishStart(const std::optional<platform::Error>& error)
{
    m_starting = false;
    // Moved into a local so that the function outlives the play-through if the completion destroys
    // it, and so that the completion can start a new run without its own completion being
    // overwritten.
    if (const StartCompletion completion = std::exchange(m_startCompletion, {}))
        completion(error);
}

void AudioPlaythrough::stopRunning()
{
    if (!m_running)
        return;
    // The new number makes reports already queued for the old run stale.
    ++m_watch->run;
    m_starting = false;
    m_startCompletion = {};
    // This can wait for streaming threads to end. They hand work to the main thread with async and
    // do not wait for it, so the two cannot block each other.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_running = false;
}
