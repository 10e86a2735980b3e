/*
 * Builds the capture layer's errors. Each factory chooses a code and its localized texts, and
 * captureError() gathers them into the user info of an Error in CaptureErrorDomain. Some factories
 * for recordings that ended early also add RecordingSuccessfullyFinishedKey, which tells the
 * receiver whether a complete movie was left.
 */
#include "platform/media/MediaErrors.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

namespace platform {

namespace {
// Starts from extra and then inserts the texts, so a description or a non-empty reason replaces an
// entry of extra under the same key. An empty reason adds no entry.
Error captureError(MediaErrors::Code code, const QString& description, const QString& reason = {},
                   const QVariantMap& extra = {})
{
    QVariantMap info = extra;
    info.insert(LocalizedDescriptionKey, description);
    if (!reason.isEmpty())
        info.insert(LocalizedFailureReasonErrorKey, reason);
    return Error(CaptureErrorDomain, code, info);
}
} // namespace

Error MediaErrors::deviceNotAvailable(const QString& deviceName)
{
    // Without a name the reason stays empty and so is left out, instead of showing a pair of
    // quotation marks with nothing in them.
    return captureError(DeviceNotAvailable, localized("Cannot use the capture device."),
                        deviceName.isEmpty()
                            ? QString()
                            : format(localized("The device \u201c%@\u201d is not available."), deviceName));
}

Error MediaErrors::deviceWasDisconnected(const QString& deviceName)
{
    // The sentence is looked up with its placeholder still in it and the name is filled in
    // afterwards, so one translation serves every device.
    return captureError(DeviceWasDisconnected, localized("Recording stopped."),
                        format(localized("The device \u201c%@\u201d was disconnected."), deviceName),
                        {{RecordingSuccessfullyFinishedKey, true}});
}

Error MediaErrors::runtimeFailure(const QString& detail)
{
    return captureError(SessionRuntimeFailure, localized("The capture session failed."), detail);
}

Error MediaErrors::encoderNotAvailable(const QString& what)
{
    return captureError(EncoderNotAvailable, localized("Cannot encode the recording."),
                        format(localized("No encoder is available for %@."), what));
}

Error MediaErrors::invalidOutputSettings(const QString& what)
{
    return captureError(InvalidOutputSettings, localized("Cannot encode the recording."),
                        format(localized("The output settings are not valid: %@."), what));
}

Error MediaErrors::cannotWriteFile(const QString& path, const QString& reason)
{
    return captureError(CannotWriteFile, format(localized("Cannot write the movie \u201c%@\u201d."), path),
                        reason, {{FilePathErrorKey, path}});
}

Error MediaErrors::recordingDidNotFinish()
{
    return captureError(RecordingDidNotFinish, localized("The recording did not finish properly."),
                        localized("A stream stopped delivering; the movie holds what was recorded."),
                        {{RecordingSuccessfullyFinishedKey, true}});
}

Error MediaErrors::alreadyRecording()
{
    return captureError(AlreadyRecording, localized("A recording is already in progress."));
}

Error MediaErrors::noMediaRecorded()
{
    // False here, unlike the other two uses of the key: no sample arrived, so no complete movie
    // was left.
    return captureError(NoMediaRecorded, localized("No media was recorded."),
                        localized("The recording stopped before any camera or microphone delivered."),
                        {{RecordingSuccessfullyFinishedKey, false}});
}

} // namespace platform
