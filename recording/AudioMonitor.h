#pragma once

#include "platform/core/UserDefaults.h"
#include "platform/media/AudioPreviewOutput.h"
#include "platform/media/CaptureSession.h"
#include "recording/CaptureDeviceSetup.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Plays the configured microphones to the output device the user chose, with a capture session of its
// own. Three user defaults (QuillmoteIdentifiers) switch it on ("monitorMicrophoneAudio"), choose the
// device ("monitorMicrophoneAudioDeviceUID") and set the volume ("monitorMicrophoneAudioVolume"); without a
// known device it plays at volume 0. The monitoring stream stays on the chosen device when the sound
// server moves it (system audio makes the loopback device the default output, and the microphones must
// not play into what is being recorded), and is silent while that device is gone.
//
// Threads: main thread only.
class AudioMonitor {
public:
    struct Device {
        std::shared_ptr<platform::CaptureDevice> device;
        std::shared_ptr<platform::CaptureDeviceInput> input;
        std::shared_ptr<platform::CaptureConnection> connection;
        float volume = 0;
    };

    explicit AudioMonitor(
        CaptureDeviceSetup::Devices devices = CaptureDeviceSetup::Devices::system(),
        std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard());
    ~AudioMonitor();

    // Pairs ids and volumes by position; lists of different lengths change nothing.
    void update(const QStringList& deviceUIDs, const std::vector<float>& volumes);

    const QHash<QString, Device>& monitoredDevicesByUID() const { return m_monitoredDevicesByUID; }
    const platform::CaptureSession& session() const { return *m_session; }
    const std::shared_ptr<platform::AudioPreviewOutput>& audioMonitoringOutput() const
    {
        return m_audioMonitoringOutput;
    }

private:
    void addDevice(const QString& uniqueID, float volume);
    void updatePlayback();

    const CaptureDeviceSetup::Devices m_devices;
    const std::shared_ptr<platform::UserDefaults> m_defaults;
    QHash<QString, Device> m_monitoredDevicesByUID;
    std::unique_ptr<platform::CaptureSession> m_session;
    std::shared_ptr<platform::AudioPreviewOutput> m_audioMonitoringOutput;
};
