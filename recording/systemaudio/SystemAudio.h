#pragma once

#include "platform/core/Bundle.h"
#include "platform/core/Error.h"
#include "platform/ui/Alert.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SystemAudioRecordingSetup;

// The application's one point of contact with the loopback driver and the audio hardware's device
// notifications, and the holder of the active system-audio recording setup.
//
// The driver is a bundle at loopbackDriverURL() whose payload makes the sound server create the
// loopback device (QuillmoteIdentifiers::LoopbackDeviceUID); its install status is 0 (not installed),
// 1 (present and intact: validly signed, by any key; nothing is loaded or run on its strength) or 2
// (present but not validly signed).
//
// Threads: shared() may be called from any thread; everything else on the main thread. The two
// notifications are posted on the main thread, with no sender and no user info: "devices changed" when
// the device list changed, "default output device changed" only when the default really changed, and
// both once when the sound server comes back.
class SystemAudio : public QObject {
    Q_OBJECT
public:
    enum InstallStatus { NotInstalled = 0, Installed = 1, NotValidlySigned = 2 };
    using StartCompletion = std::function<void(const std::optional<platform::Error>&)>;

    static SystemAudio& shared();

    // $XDG_DATA_HOME/quillmote/QuillmoteLoopback.driver unless set otherwise.
    static QString loopbackDriverURL();
    static void setLoopbackDriverURL(const QString& path);

    static int extensionInstallStatus(const QString& driverURL = loopbackDriverURL());
    static std::optional<QString> versionOfExtension(const QString& driverURL = loopbackDriverURL());
    static std::optional<QString> displayVersionOfExtension(const QString& driverURL = loopbackDriverURL());
    static std::optional<QString>
    appVersionOfExtension(const platform::Bundle& bundle = platform::Bundle::main());

    static platform::Alert makeInstallLoopbackAlert();
    // Start the bundle's installer or uninstaller program, detached; a missing one is ignored.
    static void launchLoopbackInstaller(const platform::Bundle& bundle = platform::Bundle::main());
    static void launchLoopbackUninstaller(const platform::Bundle& bundle = platform::Bundle::main());

    std::shared_ptr<SystemAudioRecordingSetup> recordingSetup() const { return m_recordingSetup; }
    // Makes a new setup the active one and starts it. When it fails, it is forgotten before the
    // completion runs, but only while it still is the active one: a late answer of an old setup never
    // clears a newer one. A stopped setup never calls its completion.
    std::shared_ptr<SystemAudioRecordingSetup> startRecordingSystemAudio(StartCompletion completion);
    // Stops the active setup, if any, and forgets it: the user's output device is put back and no
    // play-through runs afterwards.
    void stopRecordingSystemAudio();
    // The same at the application's end: the user's device is written before this returns. A process
    // that ends by a direct exit call gets the same write from an exit handler (on the exiting thread).
    void stopRecordingSystemAudioAtTermination();

private:
    SystemAudio();
    void installHardwareListeners();
    static void restoreOutputAtExit();
    void postDevicesChanged();
    void postDefaultOutputDeviceChanged();

    std::shared_ptr<SystemAudioRecordingSetup> m_recordingSetup;
};
