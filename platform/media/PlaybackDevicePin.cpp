#include "platform/media/PlaybackDevicePin.h"

#include "platform/audio/AudioHardware.h"
#include "platform/media/MediaLogging.h"

namespace platform {

PlaybackDevicePin::PlaybackDevicePin(PresenceHandler presenceChanged)
    : m_presenceChanged(std::move(presenceChanged))
{
    AudioHardware& hardware = AudioHardware::shared();
    m_defaultOutputWatch =
        QObject::connect(&hardware, &AudioHardware::defaultOutputDeviceChanged, [this] { putBack(); });
    m_devicesWatch = QObject::connect(&hardware, &AudioHardware::devicesChanged, [this] { putBack(); });
}

PlaybackDevicePin::~PlaybackDevicePin()
{
    QObject::disconnect(m_defaultOutputWatch);
    QObject::disconnect(m_devicesWatch);
}

void PlaybackDevicePin::setDevice(const QString& uniqueID)
{
    if (uniqueID == m_device)
        return;
    m_device = uniqueID;
    for (const ElementRef& sink : std::as_const(m_sinks))
        apply(sink.get());
    updatePresence();
}

void PlaybackDevicePin::addSink(const ElementRef& sink)
{
    apply(sink.get());
    m_sinks.append(sink);
}

void PlaybackDevicePin::removeSink(const GstElement* sink)
{
    m_sinks.removeIf([&](const ElementRef& held) { return held.get() == sink; });
}

void PlaybackDevicePin::apply(GstElement* sink) const
{
    // pulsesink moves a playing stream to the device it is given; one already there stays. Null is the
    // server's default.
    const QByteArray name = m_device.toUtf8();
    g_object_set(sink, "device", name.isEmpty() ? nullptr : name.constData(), nullptr);
}

void PlaybackDevicePin::putBack()
{
    if (m_device.isEmpty())
        return;
    for (const ElementRef& sink : std::as_const(m_sinks))
        apply(sink.get());
    updatePresence();
}

void PlaybackDevicePin::updatePresence()
{
    bool present = true;
    if (!m_device.isEmpty()) {
        AudioHardware& hardware = AudioHardware::shared();
        const Result<AudioDeviceID> device = hardware.deviceForUID(m_device);
        const Result<bool> output = device ? hardware.isOutputDevice(*device) : Result<bool>(device.error());
        present = output && *output;
    }
    if (present == m_present)
        return;
    m_present = present;
    if (!present)
        qCWarning(lcMedia) << "The playback device" << m_device << "is missing; its streams play elsewhere";
    if (m_presenceChanged)
        m_presenceChanged(present);
}

} // namespace platform
