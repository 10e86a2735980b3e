/*
 * Exercises the functions that order versions, decide whether an update item suits a running build
 * and system, judge a remembered skip and pick the item to recommend. Items live on the stack and
 * results are compared by address, so a check shows which item was chosen and not just an equal
 * one. Dates are fixed in UTC and the current time is passed in as an argument, so no result
 * depends on the clock.
 */
#include "TestUpdateItem.h"
#include "update/ZQUpdaterVersionComparison.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Sets the version alone; a test that needs a publication date assigns it afterwards.
TestUpdateItem update(const char* version)
{
    TestUpdateItem item;
    item.version = QString::fromUtf8(version);
    return item;
}

} // namespace

TEST(VersionComparison, NewerThanGoesThroughTheGivenComparator)
{
    EXPECT_TRUE(
        ZQUpdaterVersionComparison::isVersionNewerThanVersion(QStringLiteral("2"), QStringLiteral("1")));
    EXPECT_FALSE(
        ZQUpdaterVersionComparison::isVersionNewerThanVersion(QStringLiteral("1"), QStringLiteral("1")));
    // Negating the result turns the order round, so "1" must count as newer than "2". That can
    // only hold if the comparator passed in is used in place of the default.
    const ZQUpdateVersionComparator reversed = [](const QString& a, const QString& b) {
        return -ZQUpdaterVersionComparison::compareVersion(a, b);
    };
    EXPECT_TRUE(ZQUpdaterVersionComparison::isVersionNewerThanVersion(QStringLiteral("1"),
                                                                      QStringLiteral("2"), reversed));
}

TEST(Relevance, BoundsAndTheNewerBuildDecide)
{
    TestUpdateItem post;
    // With only an upper system bound, 11.0.0 lies above 10.15 and rules the item out, while
    // 10.14.6 lies below it.
    post.maximumSystem = QStringLiteral("10.15");
    EXPECT_FALSE(
        ZQUpdaterVersionComparison::isItemRelevant(post, QStringLiteral("100"), QStringLiteral("11.0.0")));
    EXPECT_TRUE(
        ZQUpdaterVersionComparison::isItemRelevant(post, QStringLiteral("100"), QStringLiteral("10.14.6")));

    TestUpdateItem bounded;
    bounded.minimumBuild = QStringLiteral("90");
    bounded.maximumBuild = QStringLiteral("110");
    bounded.minimumSystem = QStringLiteral("11");
    // The bounds are inclusive: build 90 on system 11 and build 110 both pass. Builds 89 and 111
    // fall just outside, and 10.15.7 fails the minimum system although its build fits.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"100", "12.0.0", true}, {"90", "11", true},       {"110", "11.0.1", true},
        {"89", "12.0.0", false}, {"111", "12.0.0", false}, {"100", "10.15.7", false},
    };
    for (const auto& [build, system, relevant] : cases)
        EXPECT_EQ(ZQUpdaterVersionComparison::isItemRelevant(bounded, QString::fromUtf8(build),
                                                             QString::fromUtf8(system)),
                  relevant)
            << build << " on " << system;

    const TestUpdateItem same = update("120");
    const TestUpdateItem newer = update("121");
    const TestUpdateItem older = update("119");
    // Nothing is set here, not even a version, and the item must still count as relevant.
    const TestUpdateItem unbounded;
    EXPECT_FALSE(
        ZQUpdaterVersionComparison::isItemRelevant(same, QStringLiteral("120"), QStringLiteral("12")));
    // For build 120 on 11.0.0, 119 and 120 drop out because they are not newer, and post drops out
    // on its system bound. The survivors keep the order of the input.
    const ZQUpdateItem* items[] = {&older, &newer, &unbounded, &same, &post};
    const std::vector<const ZQUpdateItem*> relevant =
        ZQUpdaterVersionComparison::relevantItems(items, QStringLiteral("120"), QStringLiteral("11.0.0"));
    EXPECT_EQ(relevant, (std::vector<const ZQUpdateItem*>{&newer, &unbounded}));
}

TEST(Ignoring, ASkipCoversOlderBuildsForThirtyDays)
{
    const QDateTime skippedAt(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
    const QVariant entry = ZQUpdaterVersionComparison::ignoreEntry(QStringLiteral("120"), skippedAt);
    // The last second of the duration still counts as skipped; one second more makes the entry
    // expire.
    const QDateTime withinDays = skippedAt.addSecs(ZQUpdaterVersionComparison::IgnoreDuration);
    const QDateTime afterDays = withinDays.addSecs(1);
    using State = ZQUpdateIgnoreState;
    // A skip of 120 also covers the older 110 but not the newer 130. Once the time is over,
    // covered versions report Expired, which is kept apart from NotIgnored.
    const std::tuple<const char*, QDateTime, State> cases[] = {
        {"120", withinDays, State::Ignored},   {"110", skippedAt, State::Ignored},
        {"130", skippedAt, State::NotIgnored}, {"120", afterDays, State::Expired},
        {"110", afterDays, State::Expired},
    };
    for (const auto& [version, now, state] : cases)
        EXPECT_EQ(ZQUpdaterVersionComparison::ignoreState(QString::fromUtf8(version), entry, now), state)
            << version;

    // The last entry has the right key but holds a number where text is needed, so it counts as no
    // skip at all.
    const QVariant malformed[] = {QVariant(), QVariant(QStringLiteral("120")), QVariant(QVariantList{120}),
                                  QVariant(QVariantMap{{QStringLiteral("version"), 120}})};
    for (const QVariant& stored : malformed)
        EXPECT_EQ(ZQUpdaterVersionComparison::ignoreState(QStringLiteral("120"), stored, skippedAt),
                  State::NotIgnored);
    // A readable version without a date is a skip that has run out, not a malformed entry.
    const QVariant undated(QVariantMap{{QStringLiteral("version"), QStringLiteral("120")}});
    EXPECT_EQ(ZQUpdaterVersionComparison::ignoreState(QStringLiteral("120"), undated, skippedAt),
              State::Expired);
}

TEST(Recommendation, TheNewestFirstAmongEqualsUnlessIgnored)
{
    // Both carry version 130, so the version alone cannot decide between them.
    TestUpdateItem first = update("130");
    TestUpdateItem second = update("130");
    TestUpdateItem oldest = update("110");
    const QDateTime day(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc());
    oldest.published = day;
    first.published = day.addDays(2);
    second.published = day.addDays(1);
    const ZQUpdateItem* track[] = {&oldest, &first, &second};

    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdate(track, {}), &first);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdate({}, {}), nullptr);
    const auto ignoresNewest = [&](const ZQUpdateItem& item) {
        return item.updateVersion() == QStringLiteral("130");
    };
    // Ignoring the newest version yields nothing; the choice does not fall back to the older 110.
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdate(track, ignoresNewest), nullptr);

    // The limit is exclusive: first was published exactly two days after day and is left out, so
    // second wins. In the same way, a limit of day itself leaves nothing, and one second later
    // admits oldest.
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day.addDays(2), {}), &second);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day.addSecs(1), {}), &oldest);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day, {}), nullptr);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, std::nullopt, {}), nullptr);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day.addDays(9), ignoresNewest),
              nullptr);
}
