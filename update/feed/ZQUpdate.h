#pragma once

#include "platform/core/Error.h"
#include "platform/core/KeyValueObservable.h"
#include "update/ZQUpdateExport.h"
#include "update/ZQUpdateItem.h"
#include "update/install/ZQUpdateUnarchiver.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AlertPresenter;
class HttpTask;
struct HttpResponse;
} // namespace platform
class ZQUpdateHost;
class ZQUpdateInstallerClient;

// One available update as the feed describes it, and the object that carries it through its life here:
// the archive downloaded into the update cache folder, unpacked, checked (same signer as the running
// application, the feed's version, newer than the running one) and handed to the installer. Addresses
// that are fetched (the archive, the release notes) are https only; the web page may be http or https;
// the feed reader leaves out any other.
//
// Observable keys: "isDownloading", "downloadProgress", "isDownloaded", "isInstalling".
//
// Threads: the feed's values may be read from any thread once the feed has made the update. Downloading
// and installing are main-thread operations; every callback and every change report runs on the main
// thread. Unpacking runs on the global queue and reports back on the main queue.
class ZQUPDATE_EXPORT ZQUpdate : public ZQUpdateItem, public platform::KeyValueObservable {
public:
    using ProgressHandler = std::function<void(double progress)>;
    using ErrorHandler = std::function<void(const std::optional<platform::Error>& error)>;

    ZQUpdate();
    ~ZQUpdate() override;

    QString title() const { return m_title; }
    QString itemDescription() const { return m_itemDescription; }
    QString dateString() const override { return m_dateString; }
    // "yyyy-MM-dd HH:mm:ss" in Pacific time; none when the text does not read so.
    std::optional<QDateTime> date() const override;
    // The build: the string every comparison uses.
    QString version() const { return m_version; }
    QString displayVersion() const { return m_displayVersion; }
    std::optional<QUrl> releaseNotesURL() const { return m_releaseNotesURL; }
    std::optional<QUrl> fileURL() const { return m_fileURL; }
    std::optional<QUrl> linkURL() const { return m_linkURL; }
    std::optional<QString> extra() const { return m_extra; }
    std::optional<QString> minimumAppBuild() const override { return m_minimumAppBuild; }
    std::optional<QString> maximumAppBuild() const override { return m_maximumAppBuild; }
    std::optional<QString> minimumSystemVersion() const override { return m_minimumSystemVersion; }
    std::optional<QString> maximumSystemVersion() const override { return m_maximumSystemVersion; }
    std::optional<QString> updateVersion() const override { return m_version; }

    // Records this update as skipped by the user, now.
    void ignore() const;
    bool canBeDownloaded() const { return m_fileURL.has_value(); }
    // Same feed values (the twelve the feed reads).
    bool isEqual(const ZQUpdate& other) const;

    // Download into the cache folder; a call while downloading or once downloaded is ignored.
    void downloadWithProgress(ProgressHandler progress, ErrorHandler completion);
    void cancelDownload();
    // Unpacks, checks and hands over; on success the process ends. Ignored unless downloaded and not
    // installing. Failures reach the handler on the main queue.
    void installWithErrorHandler(ErrorHandler handler);
    void cancelInstalling() {}
    // Deletes the cache folder that holds the archive.
    void cleanup();
    // Relaunches an installed update: the relaunch program waits for this process to end and opens the
    // application again; then the application quits the ordinary way.
    void launch();

    bool isDownloading() const { return m_isDownloading; }
    bool isDownloaded() const { return m_isDownloaded; }
    bool isInstalling() const { return m_isInstalling; }
    bool isInstalled() const { return m_isInstalled; }
    double downloadProgress() const { return m_downloadProgress; }
    quint64 downloadSize() const { return m_downloadSize; }
    std::optional<QString> downloadPath() const { return m_downloadPath; }

    // The application being updated: the running one unless set (tests, or a tool updating another).
    const ZQUpdateHost& host() const;
    void setHost(std::shared_ptr<const ZQUpdateHost> host) { m_host = std::move(host); }
    // What unpacking allows; tests make it small.
    void setArchiveLimits(const ZQUpdateUnarchiver::Limits& limits) { m_archiveLimits = limits; }
    // The alerts of the Downloads fallback; the standard presenter unless set.
    void setAlertPresenter(platform::AlertPresenter* presenter) { m_alertPresenter = presenter; }
    // The installer hand-over; the shared client unless set.
    void setInstallerClient(ZQUpdateInstallerClient* client) { m_installerClient = client; }

    // "<name> - <version>.<extension>" for a suggested file name, reduced to one safe plain name (no
    // folder, no leading dot); a trailing ".txt" is dropped first.
    static QString downloadFileName(const QString& suggestedName, const QString& version);
    // The update's failure of the signature and version checks, none when the unpacked application
    // may be installed over the host.
    std::optional<platform::Error> checkUnarchivedApplication(const QString& appPath) const;

    void setTitle(const QString& value) { m_title = value; }
    void setItemDescription(const QString& value) { m_itemDescription = value; }
    void setDateString(const QString& value) { m_dateString = value; }
    void setVersion(const QString& value) { m_version = value; }
    void setDisplayVersion(const QString& value) { m_displayVersion = value; }
    void setReleaseNotesURL(const std::optional<QUrl>& value) { m_releaseNotesURL = value; }
    void setFileURL(const std::optional<QUrl>& value) { m_fileURL = value; }
    void setLinkURL(const std::optional<QUrl>& value) { m_linkURL = value; }
    void setExtra(const std::optional<QString>& value) { m_extra = value; }
    void setMinimumAppBuild(const std::optional<QString>& value) { m_minimumAppBuild = value; }
    void setMaximumAppBuild(const std::optional<QString>& value) { m_maximumAppBuild = value; }
    void setMinimumSystemVersion(const std::optional<QString>& value) { m_minimumSystemVersion = value; }
    void setMaximumSystemVersion(const std::optional<QString>& value) { m_maximumSystemVersion = value; }

    // The feed's "yyyy-MM-dd HH:mm:ss" dates, read in Pacific time.
    static std::optional<QDateTime> feedDate(const QString& text);

private:
    std::optional<platform::Error> prepareDestination(const platform::HttpResponse& headers, QString* path);
    void downloadEndedSuccessfully(bool success, std::optional<platform::Error> error);
    void receivedData(qint64 received, qint64 expected);
    void install_doUnarchive();
    void install_didUnarchive(const std::optional<QString>& appPath,
                              const std::optional<platform::Error>& error);
    void install_doInstall(const QString& appPath);
    void install_fallBackToDownloads(const QString& appPath);
    void install_failed(const std::optional<platform::Error>& error);
    void setDownloading(bool value);
    void setDownloaded(bool value);
    void setDownloadProgress(double value);
    void setInstalling(bool value);

    QString m_title;
    QString m_itemDescription;
    QString m_dateString;
    QString m_version;
    QString m_displayVersion;
    std::optional<QUrl> m_releaseNotesURL;
    std::optional<QUrl> m_fileURL;
    std::optional<QUrl> m_linkURL;
    std::optional<QString> m_extra;
    std::optional<QString> m_minimumAppBuild;
    std::optional<QString> m_maximumAppBuild;
    std::optional<QString> m_minimumSystemVersion;
    std::optional<QString> m_maximumSystemVersion;

    ProgressHandler m_downloadProgressHandler;
    ErrorHandler m_downloadCompletionHandler;
    std::shared_ptr<platform::HttpTask> m_download;
    bool m_isDownloaded = false;
    bool m_isDownloading = false;
    std::optional<QString> m_downloadPath;
    double m_downloadProgress = 0;
    quint64 m_downloadReceived = 0;
    quint64 m_downloadSize = 0;
    bool m_reusedDownload = false;
    ErrorHandler m_installErrorHandler;
    bool m_isInstalling = false;
    bool m_isInstalled = false;
    std::shared_ptr<const ZQUpdateHost> m_host;
    ZQUpdateUnarchiver::Limits m_archiveLimits;
    platform::AlertPresenter* m_alertPresenter = nullptr;
    ZQUpdateInstallerClient* m_installerClient = nullptr;
    // Cleared when the update goes away, so late network and unpacking results are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
