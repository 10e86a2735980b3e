#pragma once

#include "platform/core/Error.h"

namespace platform {

// The errors of the capture layer, in its own domain; each carries a description for the user.
inline const QString CaptureErrorDomain = QStringLiteral("CaptureErrorDomain");
// User info: true when a recording that ended with this error still left a complete movie.
inline const QString RecordingSuccessfullyFinishedKey = QStringLiteral("RecordingSuccessfullyFinished");
// Runtime-error user info: the error.
inline const QString CaptureSessionErrorKey = QStringLiteral("CaptureSessionError");

class MediaErrors {
public:
    enum Code {
        DeviceNotAvailable = 1,
        DeviceWasDisconnected = 2,
        SessionRuntimeFailure = 3,
        EncoderNotAvailable = 4,
        InvalidOutputSettings = 5,
        CannotWriteFile = 6,
        RecordingDidNotFinish = 7,
        AlreadyRecording = 8,
        NoMediaRecorded = 9,
    };

    static Error deviceNotAvailable(const QString& deviceName);
    static Error deviceWasDisconnected(const QString& deviceName);
    static Error runtimeFailure(const QString& detail);
    static Error encoderNotAvailable(const QString& what);
    static Error invalidOutputSettings(const QString& what);
    static Error cannotWriteFile(const QString& path, const QString& reason);
    static Error recordingDidNotFinish();
    static Error alreadyRecording();
    // A recording stopped before any sample reached it.
    static Error noMediaRecorded();
};

} // namespace platform
