#pragma once

#include <QString>

// The application's names that more than one of its programs or layers must spell alike: the bundle
// identifier, the loopback device and its driver bundle, and user-default keys read in two places. The
// platform layer never names them; it is handed them.
struct QuillmoteIdentifiers {
    // The bundle identifier, also the name of the application's private runtime folder and the domain
    // of its own errors.
    static inline const QString BundleIdentifier = QStringLiteral("com.tobrenix.quillmote");
    // The loopback driver's null sink; its monitor source is system audio's input.
    static inline const QString LoopbackDeviceUID = QStringLiteral("com.tobrenixgroup.quillmote.loopback");
    // The driver bundle, in the bundle's resources and, installed, in "<data home>/quillmote/".
    static inline const QString LoopbackDriverBundleName = QStringLiteral("QuillmoteLoopback.driver");
    static inline const QString LoopbackDriverFolderName = QStringLiteral("quillmote");
    static inline const QString LoopbackInstallErrorDomain = QStringLiteral("LoopbackInstallErrorDomain");
    // The countdown before a recording starts, in seconds.
    static inline const QString CountdownSecondsKey = QStringLiteral("countdownSeconds");
    // Microphone monitoring: on or off, the output device's unique id, the volume.
    static inline const QString MonitorMicrophoneAudioKey = QStringLiteral("monitorMicrophoneAudio");
    static inline const QString MonitorMicrophoneAudioDeviceUIDKey =
        QStringLiteral("monitorMicrophoneAudioDeviceUID");
    static inline const QString MonitorMicrophoneAudioVolumeKey =
        QStringLiteral("monitorMicrophoneAudioVolume");
};
