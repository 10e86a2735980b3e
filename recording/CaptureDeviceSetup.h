#pragma once

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MovieFileOutput.h"
#include "recording/SessionConfiguration.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class CaptureDeviceRegistry;
}

// The devices of a capture session: the configured camera, microphones and the loopback device's input
// (system audio), each an input of the session connected to the movie-file output with the
// configuration's output settings and volume. Applying a configuration keeps the inputs that stay,
// removes those that go and makes the new ones; a device whose input fails, or whose input the session
// dropped when the device went away, is kept and tried again at the next apply. The camera's format follows
// the configured resolution when its input is made.
//
// Threads: main thread only.
class CaptureDeviceSetup {
public:
    struct DeviceState {
        QString deviceUID;
        std::shared_ptr<platform::CaptureDevice> device;
        std::shared_ptr<platform::CaptureDeviceInput> input;
        std::shared_ptr<platform::CaptureConnection> outputConnection;
        float volume = 0;
        std::optional<platform::Error> error;
    };

    // Where devices come from; the registry and real inputs unless a caller says otherwise.
    struct Devices {
        std::function<std::shared_ptr<platform::CaptureDevice>(const QString& uniqueID)> deviceForUID;
        std::function<platform::Result<std::shared_ptr<platform::CaptureDeviceInput>>(
            std::shared_ptr<platform::CaptureDevice>)>
            makeInput;
        // Calls `changed` on the main thread, while `context` lives, whenever devices come or go; none
        // when empty.
        std::function<void(QObject* context, std::function<void()> changed)> watchChanges;
        static Devices system();
    };

    // The system's device registry, told which sink is the loopback device's; made (GStreamer, its
    // device monitor, the sound server) on the first call, not with the session. Main thread.
    static platform::CaptureDeviceRegistry& systemRegistry();

    // The session outlives this object's use of it; the file output is set before the first apply.
    CaptureDeviceSetup(Devices devices, platform::CaptureSession& session);

    void setFileOutput(std::shared_ptr<platform::MovieFileOutput> output)
    {
        m_fileOutput = std::move(output);
    }

    void apply(const SessionConfiguration& configuration);
    // See Devices::watchChanges.
    void watchDeviceChanges(QObject* context, std::function<void()> changed) const;
    // The configuration's volumes, also where it changed nothing but them since the devices were set up.
    void applyVolumes(const SessionConfiguration& configuration);
    // Forgets every device without touching the session, for a session that is going away.
    void forgetDevices();

    const std::optional<DeviceState>& camera() const { return m_camera; }
    const std::vector<DeviceState>& audioDevices() const { return m_audioDevices; }
    const std::optional<DeviceState>& systemAudio() const { return m_systemAudio; }
    platform::VideoDimensions videoDimensions() const { return m_videoDimensions; }
    // System audio's, then the microphones', then the camera's.
    std::vector<platform::Error> deviceErrors() const;

private:
    // Whether the state's input is still one of the session's: the session drops a device that fails.
    bool isInSession(const DeviceState& state) const;
    std::optional<DeviceState> setUpDevice(const QString& uniqueID, std::optional<DeviceState> existing,
                                           float volume, const SessionConfiguration& configuration);
    std::optional<DeviceState> setUpAudioDevice(DeviceState state, const SessionConfiguration& configuration);
    std::optional<DeviceState> setUpVideoDevice(DeviceState state, std::optional<DeviceState> fallback,
                                                const SessionConfiguration& configuration);
    static void configureCameraFormat(platform::CaptureDevice& device,
                                      const SessionConfiguration& configuration);
    void removeDeviceState(const DeviceState& state);
    void applyMicrophones(const SessionConfiguration& configuration);

    const Devices m_devices;
    platform::CaptureSession& m_session;
    std::shared_ptr<platform::MovieFileOutput> m_fileOutput;
    std::optional<DeviceState> m_camera;
    std::vector<DeviceState> m_audioDevices;
    std::optional<DeviceState> m_systemAudio;
    platform::VideoDimensions m_videoDimensions{1280, 720};
};
