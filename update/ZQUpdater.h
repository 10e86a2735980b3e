#pragma once

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "update/ZQUpdateClock.h"
#include "update/ZQUpdateExport.h"
#include "update/ZQUpdaterDelegate.h"
#include "update/ZQUpdaterVersionComparison.h"

#include <QDateTime>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;
class ZQUpdate;
class ZQUpdateFeed;

// The update framework's entry point: one shared object per process that keeps the update preferences
// in the host's standard user defaults (read at each access, nothing cached), runs the repeating timer
// of automatic checks and carries out one update check at a time.
//
// A check: on a background queue, the system profile when sending it is on and the last one is more
// than a week old; the delegate's parameters, asked on the main thread; the feed request. Then, on the
// main thread: the completion handler, or else the delegate; the last-check date (and the profile date
// when a profile went along), also after a failure; the timer again; the end of isChecking.
//
// Threads: every operation may be called from any thread; the check's start and end, the timer, the
// handlers and the delegate run on the main thread, which must never wait for a running check (the
// check waits for the main thread while it asks the delegate). Preference reads are safe anywhere.
class ZQUPDATE_EXPORT ZQUpdater {
public:
    using CheckHandler = std::function<void(const std::shared_ptr<ZQUpdateFeed>& feed,
                                            const std::optional<platform::Error>& error)>;

    static constexpr double SystemProfileInterval = 604800;
    // A check running longer than this (seconds, well past the feed request's deadline) is stuck: a new
    // check replaces it, and its late result is dropped.
    static constexpr qint64 StuckCheckInterval = 300;

    // The one updater of the process (ZQUpdaterSharedInstance), made on first use and never released.
    static ZQUpdater& sharedUpdater();

    ZQUpdaterDelegate* delegate() const { return m_delegate.load(); }
    // Not owned: the delegate outlives its use by the updater.
    void setDelegate(ZQUpdaterDelegate* delegate) { m_delegate = delegate; }

    std::optional<QUrl> feedURL() const;
    void setFeedURL(const std::optional<QUrl>& url);
    // Setting the interval or the automatic-check flag stops the timer; it runs again once the next
    // check has ended.
    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);
    bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);

    // compareVersion unless another comparator was set.
    ZQUpdateVersionComparator versionComparator() const;
    void setVersionComparator(ZQUpdateVersionComparator comparator);

    std::optional<QDateTime> lastUpdateCheckDate() const;
    bool isChecking() const { return m_isChecking.load(); }
    bool isUpdating() const { return false; }
    // True while the automatic-check timer is scheduled; main thread.
    bool hasCheckTimer() const;

    // The private cache folder of downloads and installs: "<host bundle identifier>.ZQUpdater" in the
    // user's private temporary folder, made when missing and checked (owner, mode, no symbolic link) at
    // each call.
    platform::Result<QString> updateCacheDirectoryFilePath() const;

    // Starts a check unless one runs; a call while one runs is dropped, its handler never called, unless
    // the running one is stuck (StuckCheckInterval), which the new one then replaces.
    void checkForUpdate(CheckHandler handler = {});
    void autocheckForUpdate() { checkForUpdate(); }
    // Offers to move the running application into an Applications folder (ZQUpdateAppMover).
    void moveToApplicationsFolderIfNecessary();

    // The wall clock of the dates; tests set their own.
    std::shared_ptr<const ZQUpdateClock> clock() const;
    void setClock(std::shared_ptr<const ZQUpdateClock> clock);

    // The version rules, through the shared updater's comparator where they compare for newness.
    static int compareVersion(const QString& a, const QString& b);
    static bool isVersionNewerThanVersion(const QString& a, const QString& b);
    static bool isItemRelevant(const ZQUpdateItem& item, const QString& appBuild, const QString& osVersion);
    static std::vector<const ZQUpdateItem*> relevantItems(std::span<const ZQUpdateItem* const> items,
                                                          const QString& appBuild, const QString& osVersion);
    // Whether the user skipped this update (or a newer one) within the last 30 days; removes a stale
    // entry.
    static bool isUpdateIgnored(const ZQUpdate& update);

    ~ZQUpdater();
    ZQUpdater(const ZQUpdater&) = delete;
    ZQUpdater& operator=(const ZQUpdater&) = delete;

private:
    ZQUpdater();
    void scheduleCheckForUpdate();
    void unscheduleCheckForUpdate();
    void runCheck(quint64 generation);
    void finishCheck(quint64 generation, const std::shared_ptr<ZQUpdateFeed>& feed,
                     const std::optional<platform::Error>& error, bool sentProfile);
    bool isSystemProfileDue() const;

    std::atomic<ZQUpdaterDelegate*> m_delegate = nullptr;
    mutable std::mutex m_mutex;
    mutable ZQUpdateVersionComparator m_versionComparator;
    std::shared_ptr<const ZQUpdateClock> m_clock;
    CheckHandler m_checkHandler;
    std::unique_ptr<QTimer> m_checkForUpdateTimer;
    std::atomic<bool> m_isChecking = false;
    // Main thread: when the running check started, and which check runs.
    QDateTime m_checkStartDate;
    quint64 m_checkGeneration = 0;
};
