#pragma once

#include "platform/core/Error.h"
#include "platform/core/KeyValueObservable.h"
#include "update/ZQUpdateExport.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// An update as the panels and the application take it: the feed's description of it and its life on
// this computer (download, installation). It reports the changes of "downloadProgress" and
// "isDownloading" to its observers.
//
// States, in the order the panel tells them apart: installing, installed, downloaded, downloading,
// downloadable (a fileURL and none of the others), not downloadable (only the web page linkURL).
//
// Threads: main thread only; changes are reported and every callback runs there.
class ZQUPDATE_EXPORT ZQUpdateAppUpdate : public platform::KeyValueObservable {
public:
    using ProgressHandler = std::function<void(double progress)>;
    using ErrorHandler = std::function<void(const std::optional<platform::Error>& error)>;

    static inline const QString DownloadProgressKey = QStringLiteral("downloadProgress");
    static inline const QString IsDownloadingKey = QStringLiteral("isDownloading");

    virtual QString version() const = 0;
    virtual QString displayVersion() const = 0;
    virtual std::optional<QUrl> releaseNotesURL() const = 0;
    virtual std::optional<QUrl> linkURL() const = 0;

    virtual bool canBeDownloaded() const = 0;
    virtual bool isDownloading() const = 0;
    virtual bool isDownloaded() const = 0;
    virtual bool isInstalling() const = 0;
    virtual bool isInstalled() const = 0;
    // 0 to 1.
    virtual double downloadProgress() const = 0;

    // Ignored while downloading or once downloaded; the completion gets none after a cancel.
    virtual void downloadWithProgress(ProgressHandler progress, ErrorHandler completion) = 0;
    virtual void cancelDownload() = 0;
    // Unpacks, checks and hands the update to the installer, which ends the process; the handler is
    // called only when that fails.
    virtual void installWithErrorHandler(ErrorHandler handler) = 0;
    virtual void launch() = 0;
    // Records the update as skipped by the user.
    virtual void ignore() = 0;
    // The same update as the feed describes it (another object may stand for it).
    virtual bool isEqual(const ZQUpdateAppUpdate& other) const = 0;
};
