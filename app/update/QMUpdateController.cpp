/*
 * Connects the shared updater to the application: it picks the recommended update of the release
 * track, downloads it in the background if allowed, and shows results. Feeds arrive by two routes,
 * the updater's delegate call, which stays quiet, and checkForUpdate(), which ends in an alert or
 * the update panel. Both pass through setFeed(), which keeps the feed, track and best update in
 * step. Work that is delayed or queued holds the controller weakly and runs on the main queue, so
 * it lapses if the controller is gone.
 */
#include "app/update/QMUpdateController.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Format.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/UrlOpener.h"
#include "update/ZQUpdateAppMover.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdater.h"
#include "update/feed/ZQUpdateFeed.h"
#include "update/feed/ZQUpdateTrack.h"
#include "update/ui/ZQUpdateAppTermination.h"
#include "update/ui/ZQUpdateAppUpdate.h"
#include "update/ui/ZQUpdateAppUpdateAdapter.h"
#include "update/ui/ZQUpdatePanel.h"

#include <QFileInfo>

using platform::DispatchQueue;

namespace {

const QString ReleaseTrack = QStringLiteral("release");

// Waits on a background queue, then runs the work on the main queue while the controller lives.
void afterDelay(std::chrono::milliseconds delay, std::weak_ptr<QMUpdateController> controller,
                std::function<void(QMUpdateController&)> work)
{
    DispatchQueue::global().asyncAfter(delay, [controller = std::move(controller), work = std::move(work)] {
        // The weak pointer is locked only here, on the main queue, so waiting work does not keep
        // the controller alive, while the locked pointer holds it for the length of the call. A
        // delay of 0 still passes through both queues, so the work never runs inside afterDelay()
        // itself.
        DispatchQueue::main().async([controller, work] {
            if (const std::shared_ptr<QMUpdateController> alive = controller.lock())
                work(*alive);
        });
    });
}

// Fills only the fields the caller left empty, so a test can replace one service and keep the
// rest. The constructor runs this first, which is why later code uses these pointers and functions
// without checking them.
QMUpdateController::Environment withStandardServices(QMUpdateController::Environment environment)
{
    if (!environment.alerts)
        environment.alerts = &platform::AlertPresenter::standard();
    if (!environment.opener)
        environment.opener = &platform::UrlOpener::standard();
    if (!environment.termination)
        environment.termination = &ZQUpdateAppTermination::standard();
    if (!environment.host)
        environment.host = &ZQUpdateHost::host();
    if (!environment.makeUpdate)
        environment.makeUpdate = &ZQUpdateAppUpdateAdapter::make;
    if (!environment.moveToApplications)
        environment.moveToApplications = [] {
            ZQUpdateAppMover::standardMover()->moveToApplicationsFolderWithoutAsking([](int) {});
        };
    return environment;
}

} // namespace

std::shared_ptr<QMUpdateController> QMUpdateController::create()
{
    return create(Environment());
}

std::shared_ptr<QMUpdateController> QMUpdateController::create(Environment environment)
{
    const std::shared_ptr<QMUpdateController> controller(new QMUpdateController(std::move(environment)));
    // Starting is a separate step because start() calls weak_from_this(), which gives an empty
    // pointer until a shared pointer owns the object. Called from the constructor, the delayed
    // first check would never run.
    controller->start();
    return controller;
}

QMUpdateController::QMUpdateController(Environment environment)
    : m_environment(withStandardServices(std::move(environment)))
{}

QMUpdateController::~QMUpdateController()
{
    // Another controller may have become the delegate since; clearing it unconditionally would cut
    // that one off.
    if (ZQUpdater::sharedUpdater().delegate() == this)
        ZQUpdater::sharedUpdater().setDelegate(nullptr);
}

void QMUpdateController::start()
{
    ZQUpdater& updater = ZQUpdater::sharedUpdater();
    // The delegate is set before the early return, so it is in place even when no automatic first
    // check is scheduled.
    updater.setDelegate(this);
    if (m_environment.host->isRunningOnReadOnlyVolume() || !updater.automaticallyChecksForUpdates())
        return;
    // This check passes no completion, so showCheckResult() does not run for it and no alert or
    // panel comes from there.
    afterDelay(m_environment.firstCheckDelay, weak_from_this(),
               [](QMUpdateController&) { ZQUpdater::sharedUpdater().checkForUpdate(); });
}

std::optional<QVariantMap> QMUpdateController::feedParametersForUpdater(ZQUpdater&)
{
    return QVariantMap();
}

void QMUpdateController::updaterDidCheckForUpdate(ZQUpdater&, const std::shared_ptr<ZQUpdateFeed>& feed,
                                                  const std::optional<platform::Error>&)
{
    const std::weak_ptr<QMUpdateController> controller = weak_from_this();
    // The feed is captured as a shared pointer, so it outlives this call until the main queue
    // takes it up. A null feed is passed on too, and setFeed() then drops the current best update.
    DispatchQueue::main().async([controller, feed] {
        if (const std::shared_ptr<QMUpdateController> alive = controller.lock())
            alive->setFeed(feed);
    });
}

bool QMUpdateController::updaterMayTerminateApplicationForInstall(ZQUpdater&)
{
    return m_environment.termination->mayTerminateNow();
}

void QMUpdateController::setFeed(std::shared_ptr<ZQUpdateFeed> feed)
{
    m_feed = std::move(feed);
    // Cleared first so that a feed without release tracks does not leave the previous feed's track
    // behind.
    m_track = nullptr;
    if (m_feed)
        if (const std::optional<ZQUpdateFeed::Tracks> tracks = m_feed->releaseTracks())
            m_track = tracks->value(ReleaseTrack);
    const std::shared_ptr<ZQUpdate> recommended = m_track ? m_track->recommendedUpdate() : nullptr;
    std::shared_ptr<ZQUpdateAppUpdate> candidate =
        recommended ? m_environment.makeUpdate(recommended) : nullptr;
    // With a best update still held, a missing candidate goes on to setBestUpdate() and clears it,
    // so an update that is no longer recommended is not shown.
    if (!candidate && !m_bestUpdate)
        return;
    if (candidate && m_bestUpdate && m_bestUpdate->isEqual(*candidate))
        return; // the same update again: keep the one that may be downloading already
    setBestUpdate(std::move(candidate));
}

void QMUpdateController::setBestUpdate(std::shared_ptr<ZQUpdateAppUpdate> update)
{
    m_bestUpdate = std::move(update);
    if (!m_bestUpdate || !ZQUpdater::sharedUpdater().automaticallyDownloadsUpdates())
        return;
    // An update that is already downloaded or under way must not be started a second time.
    if (m_bestUpdate->isDownloaded() || m_bestUpdate->isDownloading() || !m_bestUpdate->canBeDownloaded())
        return;
    const std::weak_ptr<QMUpdateController> controller = weak_from_this();
    // Queued rather than started here: when showCheckResult() runs on the main queue, its call to
    // showUpdate() comes before the download begins.
    DispatchQueue::main().async([controller] {
        if (const std::shared_ptr<QMUpdateController> alive = controller.lock())
            alive->startBackgroundDownload();
    });
}

void QMUpdateController::startBackgroundDownload()
{
    // The best update may have been cleared between queueing and now.
    if (!m_bestUpdate)
        return;
    platform::AlertPresenter* alerts = m_environment.alerts;
    // Captures the presenter rather than the controller, so a failure is still reported after the
    // controller is gone; the presenter must therefore outlive the download.
    m_bestUpdate->downloadWithProgress(nullptr, [alerts](const std::optional<platform::Error>& error) {
        if (error)
            alerts->beginSheetModal(platform::ErrorPresenter::alertForError(*error), nullptr, nullptr);
    });
}

void QMUpdateController::presentError(const platform::Error& error) const
{
    m_environment.alerts->beginSheetModal(platform::ErrorPresenter::alertForError(error), nullptr, nullptr);
}

void QMUpdateController::checkForUpdate(bool userInitiated)
{
    if (complainIfInReadOnlyVolume())
        return;
    const std::weak_ptr<QMUpdateController> controller = weak_from_this();
    // The flag changes only the delay; both kinds of check show their result. The delay starts
    // when the answer arrives, so with a delay of 500 ms, an answer after 2 seconds is shown after
    // about 2.5.
    const std::chrono::milliseconds delay =
        userInitiated ? m_environment.userCheckResultDelay : std::chrono::milliseconds(0);
    ZQUpdater::sharedUpdater().checkForUpdate(
        [controller, delay](const std::shared_ptr<ZQUpdateFeed>& feed,
                            const std::optional<platform::Error>& error) {
            afterDelay(delay, controller,
                       [feed, error](QMUpdateController& alive) { alive.showCheckResult(feed, error); });
        });
}

void QMUpdateController::showCheckResult(const std::shared_ptr<ZQUpdateFeed>& feed,
                                         const std::optional<platform::Error>& error)
{
    // An error wins over a feed delivered with it, and the stored feed and best update stay as
    // they were. With neither error nor feed, nothing is shown.
    if (error) {
        presentError(*error);
        return;
    }
    if (!feed)
        return;
    // Must come before the test below, since it decides whether a best update exists. If the feed
    // recommends the same update again, the panel gets the object already held, with any download
    // in progress.
    setFeed(feed);
    if (m_bestUpdate) {
        showUpdate();
        return;
    }
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("Quillmote Orvanta is up to date."));
    alert.setInformativeText(QStringLiteral("You are running the latest version of Quillmote Orvanta."));
    alert.addButton(QStringLiteral("OK"));
    m_environment.alerts->beginSheetModal(alert, nullptr, nullptr);
}

void QMUpdateController::showUpdate()
{
    if (!m_bestUpdate)
        return;
    ZQUpdatePanel* panel = ZQUpdatePanel::panel();
    // The panel gets this controller's own services, so replacements given in the environment
    // apply there as well.
    panel->setHost(m_environment.host);
    panel->setAlertPresenter(m_environment.alerts);
    panel->setUrlOpener(m_environment.opener);
    panel->setTermination(m_environment.termination);
    panel->setAllowsDownloadingInBackground(true);
    panel->setAppUpdate(m_bestUpdate);
    // Counts every update in the feed, not just those of the release track; without a feed it is
    // 0.
    panel->setNumberOfUpdatesAvailable(m_feed ? unsigned(m_feed->updates().size()) : 0);
    panel->showWindow([](int) {});
}

// Returns true once the explanation has been put up, and the caller must then stop. The sheet is
// answered later, so true says nothing about whether the move was accepted.
bool QMUpdateController::complainIfInReadOnlyVolume()
{
    const ZQUpdateHost& host = *m_environment.host;
    const bool translocated = host.isRunningTranslocated();
    if (!translocated && !host.isRunningOnReadOnlyVolume())
        return false;
    QString volume;
    if (const std::optional<QString> mountPoint = ZQUpdateAppMover::mountPointOfPath(
            host.bundle().bundlePath(), QStringLiteral("/proc/self/mountinfo"));
        mountPoint && !QFileInfo(*mountPoint).fileName().isEmpty())
        volume = platform::format(QStringLiteral(" named \"%@\""), QFileInfo(*mountPoint).fileName());
    platform::Alert alert;
    // Translocation is tested first because its text applies even if the volume is read-only as
    // well.
    if (translocated) {
        alert.setMessageText(
            QStringLiteral("Quillmote Orvanta must be moved to your Applications folder before updating."));
        alert.setInformativeText(
            QStringLiteral("This copy of Quillmote Orvanta is in your downloads folder and cannot be "
                           "updated. Move Quillmote Orvanta "
                           "into your Applications folder, and then relaunch Quillmote Orvanta from there."));
    } else {
        alert.setMessageText(
            QStringLiteral("Quillmote Orvanta is in a read-only volume and cannot be updated."));
        alert.setInformativeText(platform::format(
            QStringLiteral(
                "This copy of Quillmote Orvanta is in a read-only volume%@. Copy Quillmote Orvanta out of "
                "the read-only volume into your Applications folder, and then relaunch Quillmote Orvanta "
                "from there."),
            volume));
    }
    alert.addButton(QStringLiteral("Move to Applications Folder"));
    alert.addButton(QStringLiteral("Cancel"));
    // Copied out of the environment so that the answer can be handled without the controller,
    // which may be gone by then.
    const std::function<void()> move = m_environment.moveToApplications;
    ZQUpdateAppTermination* termination = m_environment.termination;
    m_environment.alerts->beginSheetModal(alert, nullptr, [move, termination](int answer) {
        // Index 0 is the first button added, the move, so the order of the addButton() calls above
        // matters.
        if (answer != platform::Alert::returnCode(0))
            return;
        // The move ends the application: like the update panel, it asks first (a recording says no).
        termination->askToTerminate([move](bool mayTerminate) {
            if (mayTerminate)
                move();
        });
    });
    return true;
}
