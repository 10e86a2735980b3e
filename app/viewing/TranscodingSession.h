#pragma once

#include "app/viewing/ProgressPanel.h"
#include "platform/core/Result.h"
#include "recording/SessionConfiguration.h"

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace platform {
class AssetExportSession;
}

// Saves a finished recording by exporting it, with the preset its configuration calls for, behind a
// progress sheet on the window that the user can cancel.
//
// Threads: main thread only; the completion runs there, once, when the export has ended.
class TranscodingSession : public std::enable_shared_from_this<TranscodingSession> {
public:
    // The preset and file type of the configuration's output and resolution.
    static QString presetName(const SessionConfiguration& configuration);
    static QString outputFileType(const SessionConfiguration& configuration);

    // Fails, and nothing is written, when no export can be made (an unreadable source, a missing
    // encoder). The progress sheet names the file as `shownFileName` when one is given (the user's
    // file, where the export writes a hidden file that takes its place), else as the destination's.
    static platform::Result<std::shared_ptr<TranscodingSession>>
    create(const SessionConfiguration& configuration, const QUrl& sourceURL, const QUrl& destinationURL,
           QWidget* window, const QString& shownFileName = {});
    // The same, with the source read off the main thread; the completion runs on the main thread, with
    // an error too when the window has gone meanwhile.
    static void createAsynchronously(
        const SessionConfiguration& configuration, const QUrl& sourceURL, const QUrl& destinationURL,
        QWidget* window, const QString& shownFileName,
        std::function<void(platform::Result<std::shared_ptr<TranscodingSession>>)> completion);
    ~TranscodingSession();
    TranscodingSession(const TranscodingSession&) = delete;
    TranscodingSession& operator=(const TranscodingSession&) = delete;

    // Shows the progress sheet and starts the export; the caller reads the outcome from exportSession().
    void run(std::function<void()> completion);

    std::shared_ptr<platform::AssetExportSession> exportSession() const { return m_exportSession; }
    ProgressPanel* panel() const { return m_panel; }
    QWidget* window() const { return m_window; }

private:
    TranscodingSession(std::shared_ptr<platform::AssetExportSession> exportSession, QWidget* window,
                       QString shownFileName);

    std::shared_ptr<platform::AssetExportSession> m_exportSession;
    QString m_shownFileName;
    QPointer<ProgressPanel> m_panel;
    QPointer<QWidget> m_window;
};
