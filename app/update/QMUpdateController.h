#pragma once

#include "update/ZQUpdaterDelegate.h"

#include <chrono>
#include <functional>
#include <memory>

class ZQUpdate;
class ZQUpdateAppTermination;
class ZQUpdateAppUpdate;
class ZQUpdateFeed;
class ZQUpdateHost;
class ZQUpdateTrack;

namespace platform {
class AlertPresenter;
class Error;
class UrlOpener;
} // namespace platform

// The application's side of the update framework: the updater's delegate, the first automatic check
// a few seconds after launch, the newest feed and the update its release track recommends, the
// background download of that update, the check the user asks for with its alerts and the update
// panel, and the warning when the application runs from a read-only place and cannot update itself.
//
// The application creates one at launch, after it registered its defaults, and keeps it; its
// "Check for Updates" command calls checkForUpdate(true).
//
// Threads: main thread only. The delays are waited on a background queue; everything that touches the
// controller runs on the main thread afterwards, and nothing runs once the controller is gone.
class QMUpdateController : public ZQUpdaterDelegate, public std::enable_shared_from_this<QMUpdateController> {
public:
    // The update item that the panel and the download work on, for an update of the feed.
    using UpdateFactory = std::function<std::shared_ptr<ZQUpdateAppUpdate>(const std::shared_ptr<ZQUpdate>&)>;

    // What the controller works with; the standard services unless given (none is owned: each
    // outlives the controller and the panels it opens).
    struct Environment {
        platform::AlertPresenter* alerts = nullptr;
        platform::UrlOpener* opener = nullptr;
        // Asked before an update is installed or the application moved: a recording says no.
        ZQUpdateAppTermination* termination = nullptr;
        const ZQUpdateHost* host = nullptr;
        // The framework's update item (ZQUpdateAppUpdateAdapter) unless given.
        UpdateFactory makeUpdate;
        // The read-only alert's "Move to Applications Folder".
        std::function<void()> moveToApplications;
        std::chrono::milliseconds firstCheckDelay{5000};
        std::chrono::milliseconds userCheckResultDelay{1000};
    };

    // The application's entry: the standard services.
    static std::shared_ptr<QMUpdateController> create();
    static std::shared_ptr<QMUpdateController> create(Environment environment);
    ~QMUpdateController() override;
    QMUpdateController(const QMUpdateController&) = delete;
    QMUpdateController& operator=(const QMUpdateController&) = delete;

    std::shared_ptr<ZQUpdateFeed> feed() const { return m_feed; }
    std::shared_ptr<ZQUpdateAppUpdate> bestUpdate() const { return m_bestUpdate; }
    std::shared_ptr<const ZQUpdateTrack> track() const { return m_track; }
    void setTrack(std::shared_ptr<const ZQUpdateTrack> track) { m_track = std::move(track); }

    // Keeps the feed and records the update its "release" track recommends.
    void setFeed(std::shared_ptr<ZQUpdateFeed> feed);
    // Keeps the update and, when automatic downloads are on, starts downloading it in the background.
    void setBestUpdate(std::shared_ptr<ZQUpdateAppUpdate> update);

    // The check behind "Check for Updates" (user-initiated) and the automatic one.
    void checkForUpdate(bool userInitiated);
    // Shows the read-only alert when it applies, and says whether it did.
    bool complainIfInReadOnlyVolume();
    // Opens the update panel for bestUpdate.
    void showUpdate();

    std::optional<QVariantMap> feedParametersForUpdater(ZQUpdater& updater) override;
    void updaterDidCheckForUpdate(ZQUpdater& updater, const std::shared_ptr<ZQUpdateFeed>& feed,
                                  const std::optional<platform::Error>& error) override;
    // Asked right before the installer ends the application: not while a recording is under way.
    bool updaterMayTerminateApplicationForInstall(ZQUpdater& updater) override;

private:
    explicit QMUpdateController(Environment environment);
    void start();
    void showCheckResult(const std::shared_ptr<ZQUpdateFeed>& feed,
                         const std::optional<platform::Error>& error);
    void presentError(const platform::Error& error) const;
    void startBackgroundDownload();

    Environment m_environment;
    std::shared_ptr<ZQUpdateFeed> m_feed;
    std::shared_ptr<ZQUpdateAppUpdate> m_bestUpdate;
    std::shared_ptr<const ZQUpdateTrack> m_track;
};
