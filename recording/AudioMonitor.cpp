/*
 * Keeps a capture session whose inputs follow a list of device ids, all connected to one preview
 * output. update() adds, changes and removes devices, sets the channel volumes and then lets
 * updatePlayback() start or stop the session from the user defaults. The defaults are read only
 * then, so a changed one takes effect at the next update().
 */
#include "recording/AudioMonitor.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "recording/RecordingLogging.h"
#include "recording/systemaudio/AudioHardwareAccess.h"

using namespace platform;

AudioMonitor::AudioMonitor(CaptureDeviceSetup::Devices devices, std::shared_ptr<UserDefaults> defaults)
    : m_devices(std::move(devices))
    , m_defaults(std::move(defaults))
    , m_session(std::make_unique<CaptureSession>())
    , m_audioMonitoringOutput(AudioPreviewOutput::create())
{
    // Silent until updatePlayback() has read the user's volume.
    m_audioMonitoringOutput->setVolume(0.0f);
    if (!m_session->addOutputWithNoConnections(m_audioMonitoringOutput))
        qCWarning(lcRecording) << "The monitoring session takes no audio preview output";
}

AudioMonitor::~AudioMonitor()
{
    m_session->stopRunning();
}

void AudioMonitor::update(const QStringList& deviceUIDs, const std::vector<float>& volumes)
{
    if (size_t(deviceUIDs.size()) != volumes.size()) {
        qCWarning(lcRecording) << "Monitoring not updated:" << deviceUIDs.size() << "ids for"
                               << volumes.size() << "volumes";
        return;
    }
    for (qsizetype index = 0; index < deviceUIDs.size(); ++index) {
        const float volume = volumes[size_t(index)];
        // A known device keeps its input and connection and only gets the new volume. With an id
        // listed twice, at 0.2 and 0.8, the second entry finds the first and 0.8 stays. A device
        // that could not be added is not in the hash, so the next update tries it again.
        if (auto found = m_monitoredDevicesByUID.find(deviceUIDs[index]);
            found != m_monitoredDevicesByUID.end())
            found->volume = volume;
        else
            addDevice(deviceUIDs[index], volume);
    }
    // erase() returns the next entry, so the iterator is advanced by hand only for a device that
    // stays. The input leaves the session before the erase, while the entry still holds it.
    for (auto entry = m_monitoredDevicesByUID.begin(); entry != m_monitoredDevicesByUID.end();) {
        if (deviceUIDs.contains(entry.key())) {
            ++entry;
            continue;
        }
        m_session->removeInput(entry->input);
        entry = m_monitoredDevicesByUID.erase(entry);
    }
    // Runs after both passes, so devices added just now get their volume as well.
    for (const Device& device : std::as_const(m_monitoredDevicesByUID))
        for (const auto& channel : device.connection->audioChannels())
            channel->setVolume(device.volume);
    updatePlayback();
}

// Each failure returns before the insert at the end, so the hash lists only devices that are fully
// connected.
void AudioMonitor::addDevice(const QString& uniqueID, float volume)
{
    const auto device = m_devices.deviceForUID(uniqueID);
    if (!device)
        return;
    auto input = m_devices.makeInput(device);
    if (!input) {
        // The capture engine reports the same device's failure to the user.
        qCInfo(lcRecording) << "Not monitored:" << uniqueID << input.error().localizedDescription();
        return;
    }
    // Added without connections because the one to the preview output is made explicitly below.
    if (!m_session->addInputWithNoConnections(*input)) {
        qCInfo(lcRecording) << "The monitoring session takes no input for" << uniqueID;
        return;
    }
    auto connection = std::make_shared<CaptureConnection>((*input)->ports(), m_audioMonitoringOutput);
    if (!m_session->addConnection(connection)) {
        qCInfo(lcRecording) << "The monitoring output takes no connection from" << uniqueID;
        // Undoes the step above; otherwise the session would keep an input that no hash entry
        // could remove later.
        m_session->removeInput(*input);
        return;
    }
    m_monitoredDevicesByUID.insert(uniqueID, Device{device, *input, connection, volume});
}

void AudioMonitor::updatePlayback()
{
    if (!m_defaults->boolValue(QuillmoteIdentifiers::MonitorMicrophoneAudioKey)) {
        m_audioMonitoringOutput->setVolume(0.0f);
        m_session->stopRunning();
        return;
    }
    const QVariant outputUID = m_defaults->object(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey);
    // A value that is missing, not a string or not the id of a present device leaves the output on
    // the device it had.
    if (outputUID.metaType() == QMetaType::fromType<QString>() &&
        audioDeviceForUID(outputUID.toString()) != 0)
        m_audioMonitoringOutput->setOutputDeviceUniqueID(outputUID.toString());
    const bool hasDevice = !m_audioMonitoringOutput->outputDeviceUniqueID().isEmpty();
    m_audioMonitoringOutput->setVolume(
        hasDevice ? float(m_defaults->doubleValue(QuillmoteIdentifiers::MonitorMicrophoneAudioVolumeKey))
                  : 0.0f);
    // Also started at volume 0, when no output device is set.
    m_session->startRunning();
}
