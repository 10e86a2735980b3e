/*
 * Runs the host's update checks and keeps their settings in the user defaults. A check begins on
 * the main thread, moves to a background queue to gather the profile and request the feed, and
 * returns to the main thread, where its result is delivered and the timer set again. The main
 * thread alone changes the check state and the timer; the mutex covers the comparator and the
 * clock. A generation number carried along this path ties each result to its check.
 */
#include "update/ZQUpdater.h"

#include "logging/ZQLog.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/UserDefaults.h"
#include "update/ZQUpdateAppMover.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdateSystemProfile.h"
#include "update/feed/ZQUpdate.h"
#include "update/feed/ZQUpdateFeed.h"

#include <QTimer>
#include <atomic>
#include <limits>
#include <mutex>

using platform::DispatchQueue;
using platform::UserDefaults;

namespace {

std::shared_ptr<UserDefaults> defaults()
{
    return UserDefaults::standard();
}

// Runs the work on the main thread: at once there, else waiting for it.
void onMainThread(const std::function<void()>& work)
{
    DispatchQueue::main().sync(work);
}

std::optional<QDateTime> storedDate(const QString& key)
{
    const QDateTime date = defaults()->object(key).toDateTime();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Limits the value before the cast, since casting a double beyond int's range is undefined. 30
// days is 2,592,000,000 ms and is cut to 2,147,483,647, about 24.8 days; 0.0004 s would truncate
// to 0 and is raised to 1.
int timerMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (milliseconds >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return std::max(1, static_cast<int>(milliseconds));
}

// The shared updater, made on first use and never released: its timer calls it to the process's end.
std::atomic<ZQUpdater*> ZQUpdaterSharedInstance = nullptr;
std::mutex sharedInstanceMutex;

} // namespace

ZQUpdater& ZQUpdater::sharedUpdater()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object. The second test, under the mutex, keeps two threads that arrive
    // together from each creating an updater.
    if (ZQUpdater* shared = ZQUpdaterSharedInstance.load(std::memory_order_acquire))
        return *shared;
    const std::lock_guard lock(sharedInstanceMutex);
    if (!ZQUpdaterSharedInstance.load(std::memory_order_relaxed))
        ZQUpdaterSharedInstance.store(new ZQUpdater, std::memory_order_release);
    return *ZQUpdaterSharedInstance.load(std::memory_order_relaxed);
}

// The empty deleter lets the shared pointer refer to the system clock without owning it; the
// default one would delete an object that is only lent by reference.
ZQUpdater::ZQUpdater()
    : m_clock(std::shared_ptr<const ZQUpdateClock>(&ZQUpdateClock::system(), [](const ZQUpdateClock*) {}))
{
    scheduleCheckForUpdate();
}

ZQUpdater::~ZQUpdater() = default;

std::optional<QUrl> ZQUpdater::feedURL() const
{
    const std::optional<QString> text = defaults()->string(ZQUpdatePrefFeedURLKey);
    if (!text)
        return std::nullopt;
    const QUrl url(*text);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

void ZQUpdater::setFeedURL(const std::optional<QUrl>& url)
{
    if (url)
        defaults()->setValue(ZQUpdatePrefFeedURLKey, url->toString());
    else
        defaults()->removeValue(ZQUpdatePrefFeedURLKey);
}

double ZQUpdater::updateCheckInterval() const
{
    return defaults()->doubleValue(ZQUpdatePrefUpdateCheckIntervalKey);
}

void ZQUpdater::setUpdateCheckInterval(double seconds)
{
    unscheduleCheckForUpdate();
    defaults()->setValue(ZQUpdatePrefUpdateCheckIntervalKey, seconds);
}

bool ZQUpdater::automaticallyChecksForUpdates() const
{
    return defaults()->boolValue(ZQUpdatePrefAutomaticallyChecksForUpdatesKey);
}

void ZQUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    unscheduleCheckForUpdate();
    defaults()->setValue(ZQUpdatePrefAutomaticallyChecksForUpdatesKey, on);
}

bool ZQUpdater::automaticallyDownloadsUpdates() const
{
    return defaults()->boolValue(ZQUpdatePrefAutomaticallyDownloadsUpdatesKey);
}

void ZQUpdater::setAutomaticallyDownloadsUpdates(bool on)
{
    defaults()->setValue(ZQUpdatePrefAutomaticallyDownloadsUpdatesKey, on);
}

bool ZQUpdater::sendsSystemProfile() const
{
    return defaults()->boolValue(ZQUpdatePrefSendsSystemProfileKey);
}

void ZQUpdater::setSendsSystemProfile(bool on)
{
    defaults()->setValue(ZQUpdatePrefSendsSystemProfileKey, on);
}

// Returns a copy, so the comparator runs outside the lock and may itself call the updater. Setting
// an empty comparator brings the built-in rules back, since the next read fills it in.
ZQUpdateVersionComparator ZQUpdater::versionComparator() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_versionComparator)
        m_versionComparator = [](const QString& a, const QString& b) {
            return ZQUpdaterVersionComparison::compareVersion(a, b);
        };
    return m_versionComparator;
}

void ZQUpdater::setVersionComparator(ZQUpdateVersionComparator comparator)
{
    const std::lock_guard lock(m_mutex);
    m_versionComparator = std::move(comparator);
}

std::shared_ptr<const ZQUpdateClock> ZQUpdater::clock() const
{
    const std::lock_guard lock(m_mutex);
    return m_clock;
}

void ZQUpdater::setClock(std::shared_ptr<const ZQUpdateClock> clock)
{
    const std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

std::optional<QDateTime> ZQUpdater::lastUpdateCheckDate() const
{
    return storedDate(ZQUpdatePrefLastUpdateCheckDateKey);
}

bool ZQUpdater::hasCheckTimer() const
{
    return m_checkForUpdateTimer && m_checkForUpdateTimer->isActive();
}

platform::Result<QString> ZQUpdater::updateCacheDirectoryFilePath() const
{
    const QString identifier =
        ZQUpdateHost::host().bundle().bundleIdentifier().value_or(ZQUpdateHost::host().name());
    return platform::TemporaryDirectory::subfolder(identifier + QStringLiteral(".ZQUpdater"));
}

void ZQUpdater::scheduleCheckForUpdate()
{
    DispatchQueue::main().async([this] {
        // Runs on the main thread because a QTimer belongs to the thread that creates it and needs
        // its event loop. The preferences are read when this block runs, not when it is queued.
        m_checkForUpdateTimer.reset();
        const double interval = updateCheckInterval();
        if (!automaticallyChecksForUpdates() || interval <= 0)
            return;
        m_checkForUpdateTimer = std::make_unique<QTimer>();
        m_checkForUpdateTimer->setInterval(timerMilliseconds(interval));
        QObject::connect(m_checkForUpdateTimer.get(), &QTimer::timeout, [this] { autocheckForUpdate(); });
        m_checkForUpdateTimer->start();
    });
}

void ZQUpdater::unscheduleCheckForUpdate()
{
    onMainThread([this] { m_checkForUpdateTimer.reset(); });
}

void ZQUpdater::checkForUpdate(CheckHandler handler)
{
    if (!DispatchQueue::main().isCurrent()) {
        DispatchQueue::main().async([this, handler = std::move(handler)] { checkForUpdate(handler); });
        return;
    }
    if (isUpdating())
        return;
    const QDateTime now = clock()->now();
    if (m_isChecking) {
        // A check begun at 10:00:00 blocks a call at 10:04:59 (299 s) but not one at 10:05:00. The
        // second condition covers a clock set back: secsTo() is then negative, and without it new
        // calls would be refused until the clock had caught up and passed the limit.
        if (m_checkStartDate.secsTo(now) < StuckCheckInterval && m_checkStartDate <= now)
            return;
        ZQLog(5, "ZQUpdater: the running check is stuck; a new one replaces it");
    }
    // Overwrites the handler of a stuck check, which is therefore never called.
    m_checkHandler = std::move(handler);
    m_isChecking = true;
    m_checkStartDate = now;
    const quint64 generation = ++m_checkGeneration;
    DispatchQueue::global().async([this, generation] { runCheck(generation); });
}

bool ZQUpdater::isSystemProfileDue() const
{
    // With no date stored, counting starts at the reference date. Exactly 604800 s is not yet due;
    // 604801 s is.
    const QDateTime last =
        storedDate(ZQUpdatePrefLastSystemProfileDateKey).value_or(ZQUpdateClock::referenceDate());
    return last.secsTo(clock()->now()) > SystemProfileInterval;
}

void ZQUpdater::runCheck(quint64 generation)
{
    std::optional<ZQUpdateSystemProfile> profile;
    if (sendsSystemProfile() && isSystemProfileDue())
        profile = ZQUpdateSystemProfile::systemProfile();
    std::optional<QVariantMap> parameters;
    // Waits for the main thread, which is why the parameters can be filled by reference. The
    // delegate pointer is loaded once, so the test and the call use the same one.
    onMainThread([this, &parameters] {
        if (ZQUpdaterDelegate* delegate = m_delegate.load())
            parameters = delegate->feedParametersForUpdater(*this);
    });
    ZQUpdateFeed::fetchFeedAtURL(
        feedURL(), parameters, profile,
        [this, generation, sentProfile = profile.has_value()](const std::shared_ptr<ZQUpdateFeed>& feed,
                                                              const std::optional<platform::Error>& error) {
            DispatchQueue::main().async([this, generation, feed, error, sentProfile] {
                finishCheck(generation, feed, error, sentProfile);
            });
        });
}

void ZQUpdater::finishCheck(quint64 generation, const std::shared_ptr<ZQUpdateFeed>& feed,
                            const std::optional<platform::Error>& error, bool sentProfile)
{
    // If check 2 has replaced check 1, a result carrying 1 stops here; going on would take check
    // 2's handler and clear its m_isChecking.
    if (generation != m_checkGeneration) {
        ZQLog(5, "ZQUpdater: dropped the late result of a replaced check");
        return;
    }
    const CheckHandler handler = std::exchange(m_checkHandler, {});
    if (handler)
        handler(feed, error);
    else if (ZQUpdaterDelegate* delegate = m_delegate.load())
        delegate->updaterDidCheckForUpdate(*this, feed, error);
    const QDateTime now = clock()->now();
    defaults()->setValue(ZQUpdatePrefLastUpdateCheckDateKey, now);
    if (sentProfile)
        defaults()->setValue(ZQUpdatePrefLastSystemProfileDateKey, now);
    // Starts a full new interval, also after a manual check: with an hourly timer, one ending at
    // minute 40 puts the next automatic check at minute 100. Settings whose setters only stopped
    // the timer take effect here.
    scheduleCheckForUpdate();
    // Cleared after the handler has run, so a checkForUpdate() made from inside the handler still
    // finds a check running and is dropped, unless the stuck limit has passed.
    m_isChecking = false;
}

int ZQUpdater::compareVersion(const QString& a, const QString& b)
{
    return ZQUpdaterVersionComparison::compareVersion(a, b);
}

// Uses the comparator set on the shared updater, while compareVersion() above stays with the
// built-in rules.
bool ZQUpdater::isVersionNewerThanVersion(const QString& a, const QString& b)
{
    return ZQUpdaterVersionComparison::isVersionNewerThanVersion(a, b, sharedUpdater().versionComparator());
}

bool ZQUpdater::isItemRelevant(const ZQUpdateItem& item, const QString& appBuild, const QString& osVersion)
{
    return ZQUpdaterVersionComparison::isItemRelevant(item, appBuild, osVersion,
                                                      sharedUpdater().versionComparator());
}

std::vector<const ZQUpdateItem*> ZQUpdater::relevantItems(std::span<const ZQUpdateItem* const> items,
                                                          const QString& appBuild, const QString& osVersion)
{
    return ZQUpdaterVersionComparison::relevantItems(items, appBuild, osVersion,
                                                     sharedUpdater().versionComparator());
}

bool ZQUpdater::isUpdateIgnored(const ZQUpdate& update)
{
    ZQUpdater& updater = sharedUpdater();
    const ZQUpdateIgnoreState state = ZQUpdaterVersionComparison::ignoreState(
        update.version(), defaults()->object(ZQUpdatePrefIgnoreVersionKey), updater.clock()->now(),
        updater.versionComparator());
    // An entry for a version older than this update stays stored whatever its date, as
    // ignoreState() reports NotIgnored before it looks at the date.
    if (state == ZQUpdateIgnoreState::Expired)
        defaults()->removeValue(ZQUpdatePrefIgnoreVersionKey);
    return state == ZQUpdateIgnoreState::Ignored;
}

void ZQUpdater::moveToApplicationsFolderIfNecessary()
{
    ZQUpdateAppMover::standardMover()->moveToApplicationsFolderIfNecessary([](int) {});
}
