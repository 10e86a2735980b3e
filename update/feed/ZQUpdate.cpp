/*
 * Carries one update from its download to the hand-over to the installer. A download runs through
 * three callbacks: the headers choose the file and tidy the cache folder, the data moves the
 * progress, and the result goes to downloadEndedSuccessfully, which a cancel reaches directly.
 * Installing needs a finished download and goes step by step through unpacking, checking and the
 * installer client, with the Downloads folder as the way out when the client fails. The
 * downloading and installing flags keep a second run from starting, and failed installs end in
 * install_failed, which frees the flag for another try.
 */
#include "update/feed/ZQUpdate.h"

#include "logging/ZQLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/DownloadsFolder.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"
#include "platform/security/CodeSignature.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Workspace.h"
#include "update/ZQUpdateAllowOnceEvery.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/ZQUpdaterErrorDomain.h"
#include "update/ZQUpdaterVersionComparison.h"
#include "update/install/ZQUpdateInstallerClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <cerrno>
#include <cstdio>
#include <limits>

// Parsing yields a local time; setting the zone afterwards keeps the clock reading and changes the
// moment it means. "2024-01-15 12:00:00" thus becomes noon in Los Angeles, 20:00 UTC, wherever the
// program runs.
std::optional<QDateTime> ZQUpdate::feedDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeZone(QTimeZone("America/Los_Angeles"));
    return date;
}

std::optional<QDateTime> ZQUpdate::date() const
{
    return feedDate(m_dateString);
}

// There is one entry under one key, so skipping this update replaces the record of one skipped
// earlier.
void ZQUpdate::ignore() const
{
    platform::UserDefaults::standard()->setValue(
        ZQUpdatePrefIgnoreVersionKey,
        ZQUpdaterVersionComparison::ignoreEntry(m_version, ZQUpdater::sharedUpdater().clock()->now()));
}

namespace {

using platform::Error;
using platform::format;
using platform::localized;

// Update archives are far larger than feed answers.
constexpr qint64 MaximumArchiveSize = qint64(2) * 1024 * 1024 * 1024;
constexpr qint64 MinimumDownloadBytesPerSecond = 1024;

// Marks an error that is no failure: prepareDestination returns it to stop a transfer whose
// archive is already in the cache, and the result callback turns it into success.
const QString ReuseDomain = QStringLiteral("ZQUpdate.reuse");

Error updaterError(const QString& description, const QString& reason, const QString& suggestion = {})
{
    QVariantMap info{{platform::LocalizedDescriptionKey, description},
                     {platform::LocalizedFailureReasonErrorKey, reason}};
    if (!suggestion.isEmpty())
        info.insert(platform::LocalizedRecoverySuggestionErrorKey, suggestion);
    return Error(ZQUpdaterErrorDomain, 0, info);
}

// Every refusal of the unpacked application shares this description; only the reason tells them
// apart.
Error checkError(const QString& reason)
{
    return updaterError(localized("The application update could not be installed."), reason);
}

// The answer's length, or none when the server did not say.
std::optional<quint64> contentLength(const platform::HttpResponse& headers)
{
    // A header whose value is not a number is passed over, so a malformed length counts as none.
    for (const auto& [name, value] : headers.headers) {
        bool ok = false;
        const qulonglong length = value.trimmed().toULongLong(&ok);
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && ok)
            return length;
    }
    return std::nullopt;
}

// A status other than 2xx is a failure, never an archive.
Error statusError(const platform::HttpResponse& response)
{
    // Missing files get a code of their own because describedDownloadError adds advice for it;
    // other statuses stay a plain bad answer.
    const auto code = response.statusCode == 404 || response.statusCode == 410
                          ? platform::UrlError::FileDoesNotExist
                          : platform::UrlError::BadServerResponse;
    return platform::UrlError::make(code, response.url,
                                    format(QStringLiteral("The server answered %d."), response.statusCode));
}

// Rewrites only the two URL errors for which the user can be sent to the website. Domain, code and
// the remaining details are kept, so callers can still test for them; other errors pass through
// unchanged.
Error describedDownloadError(const Error& error)
{
    if (error.domain() != platform::URLErrorDomain)
        return error;
    QString suggestion;
    if (error.code() == platform::UrlError::ServerCertificateUntrusted)
        suggestion =
            localized("The certificate for the server is invalid and poses a security risk. Please download "
                      "the update directly from the website.");
    else if (error.code() == platform::UrlError::FileDoesNotExist)
        suggestion =
            localized("The file at the URL in the update information does not exist. Please download the "
                      "update directly from the website.");
    else
        return error;
    QVariantMap info = error.userInfo();
    info.insert(platform::LocalizedDescriptionKey, localized("The update could not be downloaded."));
    info.insert(platform::LocalizedRecoverySuggestionErrorKey, suggestion);
    return Error(error.domain(), error.code(), info);
}

// isDir() follows links, so a link to a folder has to be told apart: the link itself is removed
// and the folder it points to keeps its contents.
bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

ZQUpdate::ZQUpdate() = default;

ZQUpdate::~ZQUpdate()
{
    *m_alive = false;
    if (m_download)
        m_download->cancel();
}

// The display version and the download and install state are left out, so a fresh copy from the
// feed equals one that is already downloading.
bool ZQUpdate::isEqual(const ZQUpdate& other) const
{
    return m_title == other.m_title && m_version == other.m_version && m_dateString == other.m_dateString &&
           m_itemDescription == other.m_itemDescription && m_extra == other.m_extra &&
           m_releaseNotesURL == other.m_releaseNotesURL && m_fileURL == other.m_fileURL &&
           m_linkURL == other.m_linkURL && m_minimumAppBuild == other.m_minimumAppBuild &&
           m_maximumAppBuild == other.m_maximumAppBuild &&
           m_minimumSystemVersion == other.m_minimumSystemVersion &&
           m_maximumSystemVersion == other.m_maximumSystemVersion;
}

const ZQUpdateHost& ZQUpdate::host() const
{
    return m_host ? *m_host : ZQUpdateHost::host();
}

// "App.tar.gz.txt" with version "1.2/3" gives "App - 1.2_3.tar.gz": the .txt is dropped, the slash
// replaced, and the version set between stem and ending.
QString ZQUpdate::downloadFileName(const QString& suggestedName, const QString& version)
{
    // Cuts off folders in the suggested name, so "../../x.zip" leaves "x.zip".
    QString name = QFileInfo(suggestedName).fileName();
    if (name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        name.chop(4);
    QString safeVersion = version;
    // The version gets the same treatment as the name because both become part of one file name,
    // where a slash would point into another folder.
    for (QString* text : {&name, &safeVersion}) {
        text->replace(u'/', u'_');
        text->replace(QChar(0), u'_');
        while (text->startsWith(u'.'))
            text->remove(0, 1);
    }
    // A name of dots only, such as "..", is empty by now.
    if (name.isEmpty())
        name = QStringLiteral("Update");
    // A compressed tar keeps both parts of its ending, or it could not be told apart when unpacking.
    QString extension = QFileInfo(name).suffix();
    for (const QString& compound : {QStringLiteral("tar.gz"), QStringLiteral("tar.bz")})
        if (name.endsWith(u'.' + compound, Qt::CaseInsensitive))
            extension = name.right(compound.size());
    // The extra 1 is the point before the extension: "App.tar.gz" has 10 characters, less 6 and 1
    // leaves "App".
    const QString stem = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    return extension.isEmpty() ? format(QStringLiteral("%@ - %@"), stem, safeVersion)
                               : format(QStringLiteral("%@ - %@.%@"), stem, safeVersion, extension);
}

// The member changes before the report goes out, so an observer that calls the getter sees the new
// value. The report is made even when old and new are the same; the setters below work alike.
void ZQUpdate::setDownloading(bool value)
{
    const bool old = std::exchange(m_isDownloading, value);
    didChangeValueForKey(QStringLiteral("isDownloading"), old, value);
}

void ZQUpdate::setDownloaded(bool value)
{
    const bool old = std::exchange(m_isDownloaded, value);
    didChangeValueForKey(QStringLiteral("isDownloaded"), old, value);
}

void ZQUpdate::setDownloadProgress(double value)
{
    const double old = std::exchange(m_downloadProgress, value);
    didChangeValueForKey(QStringLiteral("downloadProgress"), old, value);
}

void ZQUpdate::setInstalling(bool value)
{
    const bool old = std::exchange(m_isInstalling, value);
    didChangeValueForKey(QStringLiteral("isInstalling"), old, value);
}

// An ignored call drops both handlers without calling them. After a failure or a cancel both flags
// are false again, so the download can be retried.
void ZQUpdate::downloadWithProgress(ProgressHandler progress, ErrorHandler completion)
{
    if (m_isDownloading || m_isDownloaded || !m_fileURL)
        return;
    m_downloadProgressHandler = std::move(progress);
    m_downloadCompletionHandler = std::move(completion);
    m_reusedDownload = false;
    platform::HttpRequest request;
    request.url = *m_fileURL;
    request.maximumBodySize = MaximumArchiveSize;
    // An archive may take long on a slow line, but not at a trickle.
    request.deadline = std::chrono::milliseconds(0);
    request.minimumBytesPerSecond = MinimumDownloadBytesPerSecond;
    // The callbacks hold this weakly, so they do not keep the update alive. It expires when the
    // update's members are destroyed, and results that come later are dropped before they touch
    // the object.
    const std::weak_ptr<bool> alive = m_alive;
    m_download = platform::HttpClient::shared().download(
        request, platform::DispatchQueue::main(),
        [this, alive](const platform::HttpResponse& headers) -> platform::Result<QString> {
            if (alive.expired())
                return platform::UrlError::make(platform::UrlError::Cancelled, headers.url);
            QString path;
            // Returning an error in place of a path refuses the transfer. That serves real
            // failures as well as the reuse of an earlier archive.
            if (const std::optional<Error> refusal = prepareDestination(headers, &path))
                return *refusal;
            return path;
        },
        [this, alive](qint64 received, qint64 expected) {
            if (!alive.expired())
                receivedData(received, expected);
        },
        [this, alive](const platform::Result<platform::HttpResponse>& result) {
            // cancelDownload has already ended the download and cleared the flag, so the
            // transfer's own late result must not end it a second time.
            if (alive.expired() || !m_isDownloading)
                return;
            // Tested ahead of the other errors, or an archive that is already present would be
            // reported as a failed download.
            if (!result && result.error().domain() == ReuseDomain)
                downloadEndedSuccessfully(true, std::nullopt);
            else if (!result)
                downloadEndedSuccessfully(false, result.error());
            else if (result->statusCode < 200 || result->statusCode > 299 || result->filePath.isEmpty())
                downloadEndedSuccessfully(false, statusError(*result));
            else
                downloadEndedSuccessfully(true, std::nullopt);
        });
    m_downloadReceived = 0;
    m_downloadSize = 0;
    setDownloadProgress(0.0);
    // Has to be set before the result callback runs, since that drops results while the flag is
    // false.
    setDownloading(true);
}

// Chooses the archive's path and makes room for it. None means that the transfer may go on to that
// path; an error stops it.
std::optional<Error> ZQUpdate::prepareDestination(const platform::HttpResponse& headers, QString* path)
{
    const std::optional<quint64> length = contentLength(headers);
    // With an unknown length the size is the largest quint64, so the fraction in receivedData
    // stays close to 0 until the download ends and sets 1.
    m_downloadSize = length.value_or(std::numeric_limits<quint64>::max());
    setDownloadProgress(0.0);
    const platform::Result<QString> cache = ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath();
    if (!cache)
        return cache.error();
    const QString name = downloadFileName(headers.suggestedFilename, m_version);
    *path = *cache + u'/' + name;
    // Recorded before the reuse return below, because downloadEndedSuccessfully looks for the file
    // at this path.
    m_downloadPath = *path;
    // Clears out archives of other versions and other leftovers, hidden ones included. The file
    // with the wanted name is spared, as it may be reusable. An item that cannot be removed is
    // only logged and does not stop the download.
    for (const QString& item :
         QDir(*cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (item != name && !removeItem(*cache + u'/' + item))
            ZQLog(1, "ZQUpdate: could not remove %s from the cache folder", qUtf8Printable(item));
    const QFileInfo earlier(*path);
    // The name carries the version, so a plain file with the same name and the announced length
    // counts as the same archive. With 5000 bytes announced, a file of 4999 is removed and fetched
    // again; without an announced length nothing is reused.
    if (earlier.isFile() && !earlier.isSymLink() && length && quint64(earlier.size()) == *length) {
        m_reusedDownload = true;
        return Error(ReuseDomain, 0);
    }
    // exists() follows links and is false for a link whose target is gone, hence the separate link
    // test.
    if ((earlier.exists() || earlier.isSymLink()) && !removeItem(*path))
        return platform::UrlError::make(platform::UrlError::CannotCreateFile, headers.url,
                                        QStringLiteral("An earlier file is in the way."));
    return std::nullopt;
}

void ZQUpdate::receivedData(qint64 received, qint64 /*expected*/)
{
    // Static, so the time of the last report is shared by all updates and carries over from one
    // download to the next.
    static double lastProgressTime = 0;
    // Stored outside the throttled block, so the count is current even when no report is made.
    m_downloadReceived = quint64(std::max<qint64>(0, received));
    __ZQUpdateAllowOnceEvery(
        [this] {
            // Keeps the fraction at 1 or below when more arrives than was announced: 1200 bytes of
            // an announced 1000 raise the size to 1200 and give 1.0.
            m_downloadSize = std::max(m_downloadSize, m_downloadReceived);
            setDownloadProgress(m_downloadSize ? double(m_downloadReceived) / double(m_downloadSize) : 0.0);
            if (m_downloadProgressHandler)
                m_downloadProgressHandler(m_downloadProgress);
        },
        &lastProgressTime, 0.1);
}

// Ends the download at once, without waiting for the transfer to report. The completion handler
// gets no error, just as after a success, so a caller tells the two apart by isDownloaded().
void ZQUpdate::cancelDownload()
{
    if (!m_isDownloading)
        return;
    if (m_download)
        m_download->cancel();
    downloadEndedSuccessfully(false, std::nullopt);
}

// The common end of finished, reused, failed and cancelled downloads. It settles the state first
// and calls the handlers last.
void ZQUpdate::downloadEndedSuccessfully(bool success, std::optional<Error> error)
{
    // Success is believed only when a file is really at the path; this also covers a reused
    // archive that has vanished in the meantime.
    if (success && (!m_downloadPath || !QFileInfo(*m_downloadPath).isFile())) {
        success = false;
        error = updaterError(
            localized("An error occurred while downloading the update."),
            localized("The downloaded file is unexpectedly missing."),
            QStringLiteral("You can always download the latest version from the website, but try "
                           "quitting and relaunching the application first."));
    }
    if (error)
        error = describedDownloadError(*error);
    // isDownloading falls last, so an observer that reacts to it already finds the outcome and the
    // progress settled.
    setDownloaded(success);
    setDownloadProgress(success ? 1.0 : 0.0);
    setDownloading(false);
    // Without a path cleanup() does nothing, so a failed or cancelled download leaves the cache
    // folder as it is.
    if (!success)
        m_downloadPath.reset();
    // Both handlers are moved out and the task released before either is called. A handler may
    // then start a new download without having its handlers wiped or its task dropped here.
    const ProgressHandler progress = std::exchange(m_downloadProgressHandler, {});
    const ErrorHandler completion = std::exchange(m_downloadCompletionHandler, {});
    m_download.reset();
    // The last report, 1.0 after a success and 0.0 after a cancel; after an error only the
    // completion handler is called.
    if (!error && progress)
        progress(m_downloadProgress);
    if (completion)
        completion(error);
}

void ZQUpdate::cleanup()
{
    // Removes the whole folder around the archive, so whatever else lies in it goes too.
    if (m_downloadPath)
        QDir(QFileInfo(*m_downloadPath).absolutePath()).removeRecursively();
}

void ZQUpdate::launch()
{
    ZQLog(5, "-[ZQUpdate launch]");
    const ZQUpdateInstallerClient& client =
        m_installerClient ? *m_installerClient : ZQUpdateInstallerClient::sharedInstance();
    // The relaunch program is started as this process's child: it waits while its parent lives.
    platform::Process launcher(client.resourcePath() + QStringLiteral("/ZQUpdateLauncher"),
                               {QString::number(QCoreApplication::applicationPid()),
                                host().bundle().bundlePath(),
                                ZQLogGetLevel() >= 5 ? QStringLiteral("debug") : QString()});
    ZQLog(5, "-[ZQUpdate launch] launching using ZQUpdateLauncher");
    // A failed start is only logged; the quit below is requested either way.
    if (const platform::Status launched = launcher.launch(); !launched)
        ZQLog(1, "ZQUpdate failed to launch with ZQUpdateLauncher due to an exception. %s",
              qUtf8Printable(launched.error().localizedDescription()));
    QCoreApplication::quit();
}

// An ignored call drops its handler without calling it. The flag stays set through every
// asynchronous step until install_failed clears it, which keeps a second installation out.
void ZQUpdate::installWithErrorHandler(ErrorHandler handler)
{
    if (m_isInstalling || !m_isDownloaded)
        return;
    setInstalling(true);
    m_installErrorHandler = std::move(handler);
    ZQLog(5, "ZQUpdate: Beginning Installation");
    install_doUnarchive();
}

void ZQUpdate::install_doUnarchive()
{
    ZQLog(5, "ZQUpdate: Beginning unarchive");
    const std::weak_ptr<bool> alive = m_alive;
    // Unpacking ends after this call has returned, possibly when the update is gone, hence the
    // weak pointer as in the download.
    ZQUpdateUnarchiver::unarchive(
        m_downloadPath.value_or(QString()), host(), m_archiveLimits, [] {},
        [this, alive](const std::optional<QString>& appPath, const std::optional<Error>& error) {
            if (!alive.expired())
                install_didUnarchive(appPath, error);
        });
}

void ZQUpdate::install_didUnarchive(const std::optional<QString>& appPath, const std::optional<Error>& error)
{
    if (error || !appPath) {
        install_failed(error);
        return;
    }
    // This is the one way to install_doInstall, so no application reaches the installer or the
    // Downloads folder without passing the checks.
    if (const std::optional<Error> refusal = checkUnarchivedApplication(*appPath)) {
        ZQLog(1, "ZQUpdate: the update was refused: %s", qUtf8Printable(refusal->localizedFailureReason()));
        // A refused application is cleared away before the failure is reported. m_isDownloaded
        // stays true, so the installation may be asked for again.
        ZQUpdateUnarchiver::removeDestination(*m_downloadPath);
        install_failed(refusal);
        return;
    }
    install_doInstall(*appPath);
}

// The checks run from signature to version, and the first that fails gives the reason. The version
// is read from the bundle only after its signature has been accepted.
std::optional<Error> ZQUpdate::checkUnarchivedApplication(const QString& appPath) const
{
    // The running application's signer is the measure for the update, so without one there is
    // nothing to compare with and every update is refused.
    const platform::Result<QByteArray> hostSigner =
        platform::CodeSignature::checkBundle(host().bundle().bundlePath());
    if (!hostSigner)
        return checkError(
            QStringLiteral("The running application is not validly signed, so it takes no update."));
    const platform::Result<QByteArray> updateSigner = platform::CodeSignature::checkBundle(appPath);
    if (!updateSigner)
        return checkError(format(QStringLiteral("The update is not validly signed: %@"),
                                 updateSigner.error().localizedDescription()));
    if (*updateSigner != *hostSigner)
        return checkError(
            QStringLiteral("The update is not signed by the maker of the running application."));
    const QString version = platform::Bundle(appPath).version().value_or(QString());
    // Compared as exact text: a bundle with version 2.0 is refused when the feed announced 2.0.0.
    // A bundle without a version counts as empty text.
    if (version != m_version)
        return checkError(
            format(QStringLiteral("The update has version %@ where %@ was announced."), version, m_version));
    // A signature shows who made the application, not how old it is. With 120 running, a properly
    // signed 120 or 119 is refused here even if the feed announced it.
    if (!ZQUpdater::isVersionNewerThanVersion(version, host().version()))
        return checkError(format(QStringLiteral("The update's version %@ is not newer than the running %@."),
                                 version, host().version()));
    return std::nullopt;
}

void ZQUpdate::install_doInstall(const QString& appPath)
{
    ZQLog(5, "ZQUpdate: Beginning install");
    ZQUpdateInstallerClient& client =
        m_installerClient ? *m_installerClient : ZQUpdateInstallerClient::sharedInstance();
    std::optional<Error> error;
    // On success nothing more happens here: the installing flag stays set and the error handler is
    // not called.
    if (client.installUnarchivedApp(appPath, *m_downloadPath, host().bundle().bundlePath(), host().name(),
                                    &error))
        return;
    ZQLog(1, "[ZQUpdate] Installing the update failed: %s",
          qUtf8Printable(error ? error->localizedFailureReason() : QString()));
    // The installer's error goes only to the log; what the handler gets depends on how the
    // fallback ends.
    install_fallBackToDownloads(appPath);
}

// Has three ends: no Downloads folder and a failed move both report an error, while a successful
// move shows an alert and then reports none.
void ZQUpdate::install_fallBackToDownloads(const QString& appPath)
{
    if (!platform::DownloadsFolder::path()) {
        install_failed(Error::fromErrno(ENOENT, localized("The Downloads folder could not be found.")));
        return;
    }
    const platform::Result<QString> moved = platform::DownloadsFolder::moveInto(appPath, m_displayVersion);
    if (!moved) {
        ZQLog(1, "[ZQUpdate] Fallback to moving the update into Downloads failed: %s",
              qUtf8Printable(moved.error().localizedDescription()));
        install_failed(
            Error(QStringLiteral("ZQUpdate"), 0,
                  {{platform::LocalizedDescriptionKey,
                    localized("The application could not be installed automatically.")},
                   {platform::LocalizedRecoverySuggestionErrorKey,
                    localized("To update, go to the website and download the latest version directly.")}}));
        return;
    }
    const QString destination = *moved;
    platform::Alert alert;
    alert.setMessageText(localized("The new version is ready for you to install."));
    alert.setInformativeText(
        localized("The application could not be installed automatically. Instead, simply quit the "
                  "application and replace the old version with the new one."));
    alert.addButton(localized("Show New Version"));
    platform::AlertPresenter& presenter =
        m_alertPresenter ? *m_alertPresenter : platform::AlertPresenter::standard();
    const std::weak_ptr<bool> alive = m_alive;
    // The destination is captured by value, so the new version can be shown even when the update
    // is gone by the time the alert closes. Only the last step needs the object.
    presenter.beginSheetModal(alert, nullptr, [this, alive, destination](int) {
        if (const platform::Status shown =
                platform::Workspace::activateFileViewerSelecting({QUrl::fromLocalFile(destination)});
            !shown)
            ZQLog(1, "ZQUpdate: could not show the new version: %s",
                  qUtf8Printable(shown.error().localizedDescription()));
        if (!alive.expired())
            install_failed(std::nullopt);
    });
}

// Ends an installation that did not go through, with or without an error. The flag is cleared and
// the handler taken out first, so the handler runs once and may start another installation.
void ZQUpdate::install_failed(const std::optional<Error>& error)
{
    setInstalling(false);
    m_isInstalled = false;
    const ErrorHandler handler = std::exchange(m_installErrorHandler, {});
    // Queued instead of called directly, so the handler runs after the current step has returned.
    // It captures copies and not this, so it still works when the update is destroyed in between.
    if (handler)
        platform::DispatchQueue::main().async([handler, error] { handler(error); });
}
