#include "recording/systemaudio/AudioPlaythrough.h"

#include "foundation/ZQNSErrorBuilder.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Localization.h"
#include "platform/media/MediaFramework.h"
#include "recording/systemaudio/AudioHardwareAccess.h"
#include "recording/systemaudio/SystemAudioLogging.h"

using platform::ElementRef;

namespace {

// Short buffers keep what the user hears close to what plays, in microseconds.
constexpr gint64 SourceBufferTime = 40000;
constexpr gint64 SourceLatencyTime = 10000;
constexpr gint64 SinkBufferTime = 40000;
constexpr gint64 SinkLatencyTime = 10000;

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
    return audioDeviceCanBeDefaultOutput(device) ? uniqueID + QStringLiteral(".monitor") : uniqueID;
}

GstBusSyncReply logBusError(GstBus*, GstMessage* message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* raw = nullptr;
        gst_message_parse_error(message, &raw, nullptr);
        const platform::OwnedError error(raw);
        qCWarning(lcSystemAudio, "Play-through: %s", error ? error.get()->message : "unknown error");
    }
    return GST_BUS_PASS;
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

    platform::MediaFramework::initialize();
    std::unique_ptr<AudioPlaythrough> playthrough(new AudioPlaythrough(outputDeviceUID));
    if (!playthrough->m_pipeline)
        return playthroughError("The device input could not be created.", {}, missingElement("pipeline"));
    for (const QString& sourceName : sourceNames)
        if (const platform::Status status = playthrough->addBranch(sourceName); !status)
            return status.error();
    return playthrough;
}

AudioPlaythrough::AudioPlaythrough(QString outputDeviceUID)
    : m_outputDeviceUID(std::move(outputDeviceUID))
    , m_pipeline(makeElement("pipeline"))
{
    if (!m_pipeline)
        return;
    const platform::BusRef bus = platform::BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &logBusError, nullptr, nullptr);
    m_defaultOutputWatch = QObject::connect(&platform::AudioHardware::shared(),
                                            &platform::AudioHardware::defaultOutputDeviceChanged,
                                            [this] { pinPlaybackStreams(); });
}

AudioPlaythrough::~AudioPlaythrough()
{
    QObject::disconnect(m_defaultOutputWatch);
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    const platform::BusRef bus = platform::BusRef::adopt(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

platform::Status AudioPlaythrough::addBranch(const QString& sourceName)
{
    const ElementRef source = makeElement("pulsesrc");
    const ElementRef convert = makeElement("audioconvert");
    const ElementRef resample = makeElement("audioresample");
    if (!source || !convert || !resample)
        return playthroughError("The device input could not be created.", {}, missingElement("pulsesrc"));
    const QByteArray sourceDevice = sourceName.toUtf8();
    g_object_set(source.get(), "device", sourceDevice.constData(), "buffer-time", SourceBufferTime,
                 "latency-time", SourceLatencyTime, nullptr);

    const ElementRef sink = makeElement("pulsesink");
    if (!sink)
        return playthroughError("The session rejected the output.", {}, missingElement("pulsesink"));
    const QByteArray sinkDevice = m_outputDeviceUID.toUtf8();
    g_object_set(sink.get(), "device", sinkDevice.constData(), "buffer-time", SinkBufferTime, "latency-time",
                 SinkLatencyTime, "volume", 1.0, "sync", FALSE, nullptr);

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
    return {};
}

void AudioPlaythrough::pinPlaybackStreams() const
{
    if (!m_running)
        return;
    // Setting the device of a playing sink moves its stream there; one already there stays.
    const QByteArray device = m_outputDeviceUID.toUtf8();
    for (const ElementRef& sink : m_sinks)
        g_object_set(sink.get(), "device", device.constData(), nullptr);
}

void AudioPlaythrough::startRunning()
{
    if (m_running)
        return;
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcSystemAudio, "Play-through to %s did not start", qPrintable(m_outputDeviceUID));
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        return;
    }
    m_running = true;
}

void AudioPlaythrough::stopRunning()
{
    if (!m_running)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_running = false;
}
