/*
 * Sets the chosen device on the held sinks and sets it again whenever the audio hardware reports a
 * change. A new device, a changed default output and a changed device list all end in
 * updateLoss(), which compares the device's presence with what was seen before and calls the
 * handler when the answer flips.
 */
#include "platform/media/PlaybackDevicePin.h"

#include "platform/audio/AudioHardware.h"
#include "platform/media/MediaLogging.h"

namespace platform {

PlaybackDevicePin::PlaybackDevicePin(LossHandler lossChanged)
    : m_lossChanged(std::move(lossChanged))
{}

// The connections' lambdas capture this and have no context object to end them, so they must be
// cut here.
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
    if (!m_device.isEmpty())
        watchTheServer();
    // Forgetting the old device makes an absent new one count as not yet seen. If the old one was
    // lost, updateLoss() now reports false.
    m_seen = false;
    updateLoss();
}

void PlaybackDevicePin::watchTheServer()
{
    // Only once a device is pinned: a pin that follows the default needs no connection to the server.
    if (m_defaultOutputWatch)
        return;
    AudioHardware& hardware = AudioHardware::shared();
    m_defaultOutputWatch =
        QObject::connect(&hardware, &AudioHardware::defaultOutputDeviceChanged, [this] { putBack(); });
    m_devicesWatch = QObject::connect(&hardware, &AudioHardware::devicesChanged, [this] { putBack(); });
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
    updateLoss();
}

bool PlaybackDevicePin::deviceIsPresent() const
{
    AudioHardware& hardware = AudioHardware::shared();
    const Result<AudioDeviceID> device = hardware.deviceForUID(m_device);
    if (!device)
        return false;
    const Result<bool> output = hardware.isOutputDevice(*device);
    return output && *output;
}

void PlaybackDevicePin::updateLoss()
{
    bool lost = false;
    if (!m_device.isEmpty()) {
        const bool present = deviceIsPresent();
        // Absent, present, absent gives lost = false, false, true: m_seen is read before this
        // check updates it.
        lost = m_seen && !present;
        m_seen = m_seen || present;
    }
    if (lost == m_lost)
        return;
    // Stored before the handler runs, so hasLostDevice() already gives the new answer inside it.
    m_lost = lost;
    if (lost)
        qCWarning(lcMedia) << "The playback device" << m_device << "went away; its streams are elsewhere";
    if (m_lossChanged)
        m_lossChanged(lost);
}

} // namespace platform
