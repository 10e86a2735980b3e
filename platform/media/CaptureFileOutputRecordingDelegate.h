#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QUrl>
#include <memory>
#include <optional>

namespace platform {

class CaptureConnection;
class MovieFileOutput;

// Told when a recording's movie file is finished. With an error, the user info's
// RecordingSuccessfullyFinishedKey says whether the movie still holds what was recorded.
//
// Threads: told on the main thread.
class CaptureFileOutputRecordingDelegate {
public:
    virtual ~CaptureFileOutputRecordingDelegate() = default;
    virtual void captureOutputDidFinishRecording(MovieFileOutput& output, const QUrl& outputFileURL,
                                                 const QList<std::shared_ptr<CaptureConnection>>& connections,
                                                 const std::optional<Error>& error) = 0;
};

} // namespace platform
