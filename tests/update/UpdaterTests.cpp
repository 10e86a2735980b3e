#include "UpdateTestEnvironment.h"
#include "platform/core/DispatchQueue.h"
#include "tests/support/MainQueue.h"
#include "update/ZQUpdateAllowOnceEvery.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/feed/ZQUpdateFeed.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

using platform::Error;
using qmotest::HttpsTestServer;

namespace {

// Records what the updater asks and tells, in order, and on which thread.
class RecordingDelegate : public ZQUpdaterDelegate {
public:
    std::optional<QVariantMap> feedParametersForUpdater(ZQUpdater&) override
    {
        calls.append(platform::DispatchQueue::main().isCurrent() ? "parameters on main"
                                                                 : "parameters elsewhere");
        return parameters;
    }
    void updaterDidCheckForUpdate(ZQUpdater& updater, const std::shared_ptr<ZQUpdateFeed>& feed,
                                  const std::optional<Error>& error) override
    {
        calls.append(platform::DispatchQueue::main().isCurrent() ? "result on main" : "result elsewhere");
        lastFeed = feed;
        lastError = error;
        checkingDuringResult = updater.isChecking();
    }

    std::optional<QVariantMap> parameters;
    QStringList calls;
    std::shared_ptr<ZQUpdateFeed> lastFeed;
    std::optional<Error> lastError;
    bool checkingDuringResult = false;
};

class UpdaterTest : public UpdateServerTest {
protected:
    void SetUp() override
    {
        UpdateServerTest::SetUp();
        // Made now, so its first scheduling (queued on the main queue) is behind us.
        updater().setClock(clock);
        drainMainQueue();
        updater().setDelegate(&delegate);
        updater().setFeedURL(server.url(QStringLiteral("/feed")));
        server.setReply({200,
                         "application/json",
                         R"({"release": [{"build": "120", "downloadURL": "https://e.com/a"}]})",
                         {}});
    }
    void TearDown() override { updater().setDelegate(nullptr); }

    static ZQUpdater& updater() { return ZQUpdater::sharedUpdater(); }

    // A check through the delegate, to its end.
    void checkThroughDelegate()
    {
        const qsizetype before = delegate.calls.size();
        updater().checkForUpdate();
        ASSERT_TRUE(waitUntil([&] { return delegate.calls.size() > before && !updater().isChecking(); }));
    }

    std::optional<QDateTime> storedDate(const QString& key) const
    {
        const QDateTime date = defaults()->object(key).toDateTime();
        return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    RecordingDelegate delegate;
};

} // namespace

TEST_F(UpdaterTest, CheckCycleRunsInOrderAndWritesItsDates)
{
    updater().setSendsSystemProfile(true);
    const QDateTime first = clock->now();
    checkThroughDelegate();
    EXPECT_EQ(delegate.calls, (QStringList{"parameters on main", "result on main"}));
    EXPECT_TRUE(delegate.checkingDuringResult);
    EXPECT_FALSE(delegate.lastError);
    ASSERT_TRUE(delegate.lastFeed);
    EXPECT_EQ(delegate.lastFeed->updates().size(), 1);
    EXPECT_EQ(updater().lastUpdateCheckDate(), first);
    EXPECT_EQ(storedDate(ZQUpdatePrefLastSystemProfileDateKey), first);

    // The first check sends the profile; within a week none goes, after a week one goes again.
    clock->advance(ZQUpdater::SystemProfileInterval);
    checkThroughDelegate();
    clock->advance(1);
    checkThroughDelegate();
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_TRUE(QJsonDocument::fromJson(server.requests()[0].body).object().contains("systemProfile"));
    EXPECT_EQ(server.requests()[1].method, "GET");
    EXPECT_EQ(server.requests()[2].method, "POST");
    EXPECT_EQ(updater().lastUpdateCheckDate(), clock->now());
    EXPECT_EQ(storedDate(ZQUpdatePrefLastSystemProfileDateKey), clock->now());

    // Without sending on, no profile goes, and the parameters alone make a POST.
    updater().setSendsSystemProfile(false);
    clock->advance(2 * ZQUpdater::SystemProfileInterval);
    delegate.parameters = QVariantMap{{"extra", "1"}};
    checkThroughDelegate();
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_FALSE(body.contains("systemProfile"));
    EXPECT_EQ(body.value("extra").toString(), "1");
}

TEST_F(UpdaterTest, AFailedCheckStillWritesTheDateAndPassesAFeedWithoutTracks)
{
    server.setReply({500, "text/plain", "down", {}});
    std::optional<std::pair<std::shared_ptr<ZQUpdateFeed>, std::optional<Error>>> result;
    updater().checkForUpdate([&](const std::shared_ptr<ZQUpdateFeed>& feed,
                                 const std::optional<Error>& error) { result.emplace(feed, error); });
    ASSERT_TRUE(waitUntil([&] { return result && !updater().isChecking(); }));
    ASSERT_TRUE(result->first);
    EXPECT_FALSE(result->first->releaseTracks());
    ASSERT_TRUE(result->second);
    EXPECT_EQ(result->second->localizedFailureReason(),
              "An http status of 500 occurred when accessing the feed.");
    EXPECT_EQ(updater().lastUpdateCheckDate(), clock->now());
    // A check with a handler tells the delegate nothing.
    EXPECT_EQ(delegate.calls, QStringList{"parameters on main"});
}

TEST_F(UpdaterTest, WithoutAFeedAddressTheCheckEndsWithAnError)
{
    updater().setFeedURL(std::nullopt);
    EXPECT_FALSE(defaults()->object(ZQUpdatePrefFeedURLKey).isValid());
    EXPECT_FALSE(updater().feedURL());
    checkThroughDelegate();
    ASSERT_TRUE(delegate.lastError);
    EXPECT_EQ(delegate.lastError->domain(), "ZQUpdater");
    EXPECT_FALSE(updater().isChecking());
    EXPECT_TRUE(server.requests().isEmpty());
    // And the next check runs.
    updater().setFeedURL(server.url(QStringLiteral("/feed")));
    checkThroughDelegate();
    EXPECT_FALSE(delegate.lastError);
}

TEST_F(UpdaterTest, ASecondCheckWhileOneRunsIsDropped)
{
    server.setHandler([](const HttpsTestServer::Request&) { return std::nullopt; });
    int firstCalls = 0, secondCalls = 0;
    updater().checkForUpdate([&](const auto&, const auto&) { ++firstCalls; });
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(updater().isChecking());
    updater().checkForUpdate([&](const auto&, const auto&) { ++secondCalls; });
    server.answerHeld({200, "application/json", "{}", {}});
    ASSERT_TRUE(waitUntil([&] { return firstCalls == 1 && !updater().isChecking(); }));
    drainMainQueue();
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(server.requests().size(), 1);
}

// One feed answer that never comes must not block every later check.
TEST_F(UpdaterTest, ANewCheckReplacesAStuckOne)
{
    server.setHandler([](const HttpsTestServer::Request&) { return std::nullopt; });
    int firstCalls = 0, secondCalls = 0;
    updater().checkForUpdate([&](const auto&, const auto&) { ++firstCalls; });
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    clock->advance(ZQUpdater::StuckCheckInterval);
    updater().checkForUpdate([&](const auto&, const auto&) { ++secondCalls; });
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    server.answerHeld({200, "application/json", "{}", {}});
    ASSERT_TRUE(waitUntil([&] { return secondCalls == 1 && !updater().isChecking(); }));
    drainMainQueue();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(UpdaterTest, SettersStopTheTimerUntilTheNextCheckEnds)
{
    updater().setAutomaticallyChecksForUpdates(true);
    updater().setUpdateCheckInterval(3600);
    drainMainQueue();
    EXPECT_FALSE(updater().hasCheckTimer());
    checkThroughDelegate();
    drainMainQueue();
    EXPECT_TRUE(updater().hasCheckTimer());

    updater().setUpdateCheckInterval(7200);
    EXPECT_FALSE(updater().hasCheckTimer());
    checkThroughDelegate();
    drainMainQueue();
    EXPECT_TRUE(updater().hasCheckTimer());

    updater().setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater().hasCheckTimer());
    checkThroughDelegate();
    drainMainQueue();
    EXPECT_FALSE(updater().hasCheckTimer());

    updater().setAutomaticallyChecksForUpdates(true);
    updater().setUpdateCheckInterval(0);
    checkThroughDelegate();
    drainMainQueue();
    EXPECT_FALSE(updater().hasCheckTimer());
}

TEST_F(UpdaterTest, TheTimerStartsAutomaticChecks)
{
    updater().setAutomaticallyChecksForUpdates(true);
    updater().setUpdateCheckInterval(0.05);
    checkThroughDelegate();
    // Further checks come from the timer alone.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 3; }));
    updater().setAutomaticallyChecksForUpdates(false);
    // No check may still run at the end, or its feed would outlive the test.
    ASSERT_TRUE(waitUntil([&] { return !updater().isChecking(); }));
}

TEST_F(UpdaterTest, PreferencesLiveInTheUserDefaults)
{
    const std::pair<const QString*, const char*> keys[] = {
        {&ZQUpdatePrefUpdateCheckIntervalKey, "ZQUpdateUpdateCheckInterval"},
        {&ZQUpdatePrefAutomaticallyChecksForUpdatesKey, "ZQUpdateAutomaticallyChecksForUpdates"},
        {&ZQUpdatePrefAutomaticallyDownloadsUpdatesKey, "ZQUpdateAutomaticallyDownloadsUpdates"},
        {&ZQUpdatePrefSendsSystemProfileKey, "ZQUpdateSendsSystemProfile"},
        {&ZQUpdatePrefFeedURLKey, "ZQUpdateFeedURL"},
        {&ZQUpdatePrefLastUpdateCheckDateKey, "ZQUpdateLastUpdateCheckDate"},
        {&ZQUpdatePrefLastSystemProfileDateKey, "ZQUpdateLastSystemProfileDate"},
        {&ZQUpdatePrefAnonymousUUIDKey, "ZQUpdateAnonymousUUID"},
        {&ZQUpdatePrefIgnoreVersionKey, "ZQUpdateIgnoreVersion"},
        {&ZQUpdatePrefPostsCheckInfoKey, "ZQUpdatePostsCheckInfo"},
    };
    for (const auto& [constant, key] : keys)
        EXPECT_EQ(*constant, key);

    defaults()->removeValue(ZQUpdatePrefFeedURLKey);
    EXPECT_EQ(updater().updateCheckInterval(), 0);
    EXPECT_FALSE(updater().automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater().feedURL());
    defaults()->setValue(ZQUpdatePrefUpdateCheckIntervalKey, 86400);
    defaults()->setValue(ZQUpdatePrefAutomaticallyDownloadsUpdatesKey, true);
    defaults()->setValue(ZQUpdatePrefFeedURLKey, "https://example.com/feed?x=1");
    EXPECT_EQ(updater().updateCheckInterval(), 86400);
    EXPECT_TRUE(updater().automaticallyDownloadsUpdates());
    EXPECT_EQ(updater().feedURL(), QUrl("https://example.com/feed?x=1"));
    updater().setSendsSystemProfile(true);
    EXPECT_TRUE(defaults()->boolValue(ZQUpdatePrefSendsSystemProfileKey));
    EXPECT_FALSE(updater().isUpdating());
}

TEST_F(UpdaterTest, SkippedUpdatesRunOutAfterThirtyDays)
{
    const auto update = [](const char* build) {
        auto item = std::make_shared<ZQUpdate>();
        item->setVersion(QString::fromLatin1(build));
        return item;
    };
    update("120")->ignore();
    const QVariantMap entry = defaults()->object(ZQUpdatePrefIgnoreVersionKey).toMap();
    EXPECT_EQ(entry.value("version").toString(), "120");
    EXPECT_EQ(entry.value("date").toDateTime(), clock->now());
    EXPECT_TRUE(ZQUpdater::isUpdateIgnored(*update("120")));
    EXPECT_TRUE(ZQUpdater::isUpdateIgnored(*update("110")));
    EXPECT_FALSE(ZQUpdater::isUpdateIgnored(*update("130")));

    // The track's newest update is skipped, so the track offers nothing.
    const ZQUpdateTrack track(QStringLiteral("release"), {update("110"), update("120")}, {});
    EXPECT_FALSE(track.recommendedUpdate());

    clock->advance(ZQUpdaterVersionComparison::IgnoreDuration);
    EXPECT_TRUE(ZQUpdater::isUpdateIgnored(*update("120")));
    clock->advance(1);
    EXPECT_FALSE(ZQUpdater::isUpdateIgnored(*update("120")));
    EXPECT_FALSE(defaults()->object(ZQUpdatePrefIgnoreVersionKey).isValid());
    EXPECT_EQ(track.recommendedUpdate()->version(), "120");

    defaults()->setValue(ZQUpdatePrefIgnoreVersionKey, "120");
    EXPECT_FALSE(ZQUpdater::isUpdateIgnored(*update("120")));
}

TEST_F(UpdaterTest, VersionRulesGoThroughTheSharedComparator)
{
    EXPECT_TRUE(ZQUpdater::isVersionNewerThanVersion("2", "1"));
    const ZQUpdateVersionComparator standard = updater().versionComparator();
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard("1.0", "1.0.1"), -1);
    updater().setVersionComparator(
        [](const QString& a, const QString& b) { return -ZQUpdater::compareVersion(a, b); });
    EXPECT_TRUE(ZQUpdater::isVersionNewerThanVersion("1", "2"));
    ZQUpdate older;
    older.setVersion(QStringLiteral("90"));
    EXPECT_TRUE(ZQUpdater::isItemRelevant(older, "100", "1.0.0"));
    updater().setVersionComparator({});
    EXPECT_FALSE(ZQUpdater::isItemRelevant(older, "100", "1.0.0"));
}

TEST(UpdaterThrottle, RunsOncePerIntervalAndSurvivesAClockGoingBack)
{
    TestClock clock;
    int runs = 0;
    double lastTime = 0;
    const auto call = [&] { __ZQUpdateAllowOnceEvery([&] { ++runs; }, &lastTime, 0.1, clock); };
    call();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(lastTime, ZQUpdateClock::secondsSinceReferenceDate(clock.now()));
    call();
    EXPECT_EQ(runs, 1);
    clock.set(clock.now().addMSecs(101));
    call();
    EXPECT_EQ(runs, 2);
    // The wall clock is set back an hour: reports must go on, not wait an hour.
    clock.advance(-3600);
    call();
    EXPECT_EQ(runs, 3);
    call();
    EXPECT_EQ(runs, 3);
}

TEST(UpdaterCacheFolder, IsAPrivateSubfolderCheckedAtEachUse)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const platform::Result<QString> path = ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath();
    ASSERT_TRUE(path.ok()) << path.error().localizedDescription().toStdString();
    EXPECT_TRUE(path->startsWith(cache.path()));
    EXPECT_TRUE(path->endsWith(".ZQUpdater"));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(*path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(*path).constData(), 0755), 0);
    EXPECT_FALSE(ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath().ok());

    // Swapped for a link to a folder of someone else's choosing.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(*path).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), *path));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);
    EXPECT_FALSE(ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath().ok());
}

TEST_F(UpdaterTest, HandledPostsAreRememberedPerTrack)
{
    const auto post = [](const char* title, const QString& date) {
        auto item = std::make_shared<ZQUpdatePost>();
        item->setTitle(QString::fromLatin1(title));
        item->setDateString(date);
        return item;
    };
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QTimeZone pacific("America/Los_Angeles");
    const std::shared_ptr<const ZQUpdatePost> fresh =
        post("fresh", clock->now().toTimeZone(pacific).addDays(-1).toString(format));
    const std::shared_ptr<const ZQUpdatePost> old =
        post("old", clock->now().toTimeZone(pacific).addDays(-31).toString(format));
    const std::shared_ptr<const ZQUpdatePost> undated = post("undated", QStringLiteral("soon"));
    const ZQUpdateTrack track(QStringLiteral("release"), {}, {fresh, old, undated});
    EXPECT_EQ(track.recentPosts(), (QList<std::shared_ptr<const ZQUpdatePost>>{fresh, undated}));
    EXPECT_EQ(track.recommendedPosts().size(), 2);

    track.updatePostsCheckInfoToHandlePosts({fresh});
    EXPECT_EQ(track.recommendedPosts(), QList<std::shared_ptr<const ZQUpdatePost>>{undated});
    EXPECT_EQ(track.postsCheckInfo().value("handledPosts").toList(), QVariantList{fresh->identifier()});
    // Another track's entry is its own.
    const ZQUpdateTrack beta(QStringLiteral("beta"), {}, {fresh});
    EXPECT_EQ(beta.recommendedPosts().size(), 1);

    // Entries whose date has not the check form do not survive the next update of the list.
    track.updatePostsCheckInfoToHandlePosts({undated});
    EXPECT_EQ(track.postsCheckInfo().value("handledPosts").toList(), QVariantList{undated->identifier()});
    EXPECT_EQ(ZQUpdateTrack::postsCheckDate(QStringLiteral("2026-02-27T10:00:00-0800")),
              QDateTime(QDate(2026, 2, 27), QTime(18, 0), QTimeZone::utc()));
    EXPECT_FALSE(ZQUpdateTrack::postsCheckDate(QStringLiteral("2026-02-27 10:00:00")));
}
