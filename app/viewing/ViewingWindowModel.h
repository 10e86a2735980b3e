#pragma once

#include "app/WindowSizing.h"
#include "platform/core/Result.h"
#include "recording/SessionConfiguration.h"

#include <QSize>
#include <QUrl>
#include <optional>

// What a viewing window knows and decides, without any widget: which movie it shows, whether the
// recording has been kept, where a save writes and what becomes of the files when it ends. A save
// writes a new file beside the destination and puts it in the destination's place only once the
// export completed, so a failed or cancelled save leaves the user's older file as it was.
//
// Threads: main thread only.
class ViewingWindowModel {
public:
    enum class Status { needsFinalized = 0, isFinalized = 1 };
    enum class SaveResult { completed, cancelled, failed };

    // The window's sizes for a movie shown at that size; none while the size is not known.
    static std::optional<WindowSizing> windowSizing(const QSize& presentationSize);

    void configure(const QUrl& movieURL, const std::optional<SessionConfiguration>& configuration);

    Status status() const { return m_status; }
    QUrl movieURL() const { return m_movieURL; }
    std::optional<SessionConfiguration> configuration() const { return m_configuration; }
    bool shouldClose() const { return m_status == Status::isFinalized; }
    // "mov" for ProRes recordings, "mp4" for standard ones.
    QString allowedFileExtension() const;

    bool isSaving() const { return m_save.has_value(); }
    QUrl saveDestination() const { return m_save ? m_save->destination : QUrl(); }
    // Starts a save to the destination and gives the new file the export is to write. Refused while
    // a save runs, for the movie the window shows, and for a folder.
    platform::Result<QUrl> beginSave(const QUrl& destination);
    // Ends the running save: a completed one replaces the destination with the new file, removes the
    // temporary recording and makes the destination the window's movie; any other removes the new
    // file and changes nothing else. Gives the error to show, if any.
    std::optional<platform::Error> finishSave(SaveResult result, const std::optional<platform::Error>& error);

    // Removes the movie the window shows: a file the user saved goes to the trash, the temporary
    // recording is deleted.
    platform::Status deleteMovie();

private:
    struct Save {
        QUrl destination;
        QUrl partial;
    };

    std::optional<platform::Error> completeSave(const Save& save);

    Status m_status = Status::needsFinalized;
    QUrl m_movieURL;
    std::optional<SessionConfiguration> m_configuration;
    bool m_showsSavedFile = false;
    std::optional<Save> m_save;
};
