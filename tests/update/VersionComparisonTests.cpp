#include "TestUpdateItem.h"
#include "update/ZQUpdateVersionString.h"
#include "update/ZQUpdaterVersionComparison.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

int compare(const char* a, const char* b)
{
    return ZQUpdaterVersionComparison::compareVersion(QString::fromUtf8(a), QString::fromUtf8(b));
}

TestUpdateItem update(const char* version)
{
    TestUpdateItem item;
    item.version = QString::fromUtf8(version);
    return item;
}

} // namespace

TEST(VersionString, SplitsIntoRunsAndSingleSeparators)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"1.10b3", {"1", ".", "10", "b", "3"}},
        {"1..2", {"1", ".", ".", "2"}},
        {"2.0 beta-3", {"2", ".", "0", " ", "beta", "-", "3"}},
        {"1.0+build", {"1", ".", "0", "+build"}},
        {"v\u0661\u0662x", {"v", "\u0661\u0662", "x"}},
        {"1\U0001F600\U0001F600", {"1", "\U0001F600\U0001F600"}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(ZQUpdateSplitVersionString(QString::fromUtf8(text)), parts) << text;

    const std::pair<const char*, ZQUpdateVersionCharacterType> types[] = {
        {".", ZQUpdateVersionCharacterSeparator},      {"7", ZQUpdateVersionCharacterNumber},
        {"\u0663", ZQUpdateVersionCharacterNumber},    {" ", ZQUpdateVersionCharacterSeparator},
        {"\n", ZQUpdateVersionCharacterSeparator},     {"(", ZQUpdateVersionCharacterSeparator},
        {"\u2014", ZQUpdateVersionCharacterSeparator}, {"+", ZQUpdateVersionCharacterString},
        {"b", ZQUpdateVersionCharacterString},         {"\u00e9", ZQUpdateVersionCharacterString},
    };
    for (const auto& [text, type] : types)
        EXPECT_EQ(ZQUpdateTypeOfVersionCharacter(QString::fromUtf8(text)), type) << text;
}

TEST(VersionComparison, FollowsTheRunRules)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"1.0", "1.0.1", -1},
        {"1.0", "1.0b1", 1},
        {"1.0b2", "1.0b10", -1},
        {"1.2", "1-2", 0},
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
        {"1.0a", "1.0 a", -1},
        {"1.0", "1.0", 0},
        {"2", "10", -1},
        {"1.007", "1.7", 0},
        {"1.a", "1.b", -1},
        {"1.B", "1.a", -1},
        {"1.0", "1a0", 1},
        {"1..2", "1.2", -1},
        {"\u0661.\u0662", "1.2", 0},
        // Past 32 and 64 bits, number runs still compare by value.
        {"2147483648", "2147483647", 1},
        {"4294967296", "4294967297", -1},
        {"1.99999999999999999999999", "1.99999999999999999999998", 1},
        {"000000000000000000000001", "1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(compare(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(VersionComparison, AnyShapeOfInputComparesWithoutHarm)
{
    const QString longVersion = QStringLiteral("1.").repeated(50000) + QStringLiteral("9").repeated(10000);
    EXPECT_EQ(ZQUpdaterVersionComparison::compareVersion(longVersion, longVersion), 0);
    EXPECT_EQ(ZQUpdaterVersionComparison::compareVersion(longVersion, QStringLiteral("1.1")), 1);
    EXPECT_EQ(compare("!@#%", "-_:;"), 0);
    EXPECT_EQ(compare("$1", "1"), -1) << "a symbol is a string run, which loses";
    EXPECT_EQ(compare("\xef\xbf\xbd\x01\x7f", "abc"), 1);
}

TEST(VersionComparison, NewerThanGoesThroughTheGivenComparator)
{
    EXPECT_TRUE(
        ZQUpdaterVersionComparison::isVersionNewerThanVersion(QStringLiteral("2"), QStringLiteral("1")));
    EXPECT_FALSE(
        ZQUpdaterVersionComparison::isVersionNewerThanVersion(QStringLiteral("1"), QStringLiteral("1")));
    const ZQUpdateVersionComparator reversed = [](const QString& a, const QString& b) {
        return -ZQUpdaterVersionComparison::compareVersion(a, b);
    };
    EXPECT_TRUE(ZQUpdaterVersionComparison::isVersionNewerThanVersion(QStringLiteral("1"),
                                                                      QStringLiteral("2"), reversed));
}

TEST(Relevance, BoundsAndTheNewerBuildDecide)
{
    TestUpdateItem post;
    post.maximumSystem = QStringLiteral("10.15");
    EXPECT_FALSE(
        ZQUpdaterVersionComparison::isItemRelevant(post, QStringLiteral("100"), QStringLiteral("11.0.0")));
    EXPECT_TRUE(
        ZQUpdaterVersionComparison::isItemRelevant(post, QStringLiteral("100"), QStringLiteral("10.14.6")));

    TestUpdateItem bounded;
    bounded.minimumBuild = QStringLiteral("90");
    bounded.maximumBuild = QStringLiteral("110");
    bounded.minimumSystem = QStringLiteral("11");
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
    const TestUpdateItem unbounded;
    EXPECT_FALSE(
        ZQUpdaterVersionComparison::isItemRelevant(same, QStringLiteral("120"), QStringLiteral("12")));
    const ZQUpdateItem* items[] = {&older, &newer, &unbounded, &same, &post};
    const std::vector<const ZQUpdateItem*> relevant =
        ZQUpdaterVersionComparison::relevantItems(items, QStringLiteral("120"), QStringLiteral("11.0.0"));
    EXPECT_EQ(relevant, (std::vector<const ZQUpdateItem*>{&newer, &unbounded}));
}

TEST(Ignoring, ASkipCoversOlderBuildsForThirtyDays)
{
    const QDateTime skippedAt(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
    const QVariant entry = ZQUpdaterVersionComparison::ignoreEntry(QStringLiteral("120"), skippedAt);
    const QDateTime withinDays = skippedAt.addSecs(ZQUpdaterVersionComparison::IgnoreDuration);
    const QDateTime afterDays = withinDays.addSecs(1);
    using State = ZQUpdateIgnoreState;
    const std::tuple<const char*, QDateTime, State> cases[] = {
        {"120", withinDays, State::Ignored},   {"110", skippedAt, State::Ignored},
        {"130", skippedAt, State::NotIgnored}, {"120", afterDays, State::Expired},
        {"110", afterDays, State::Expired},
    };
    for (const auto& [version, now, state] : cases)
        EXPECT_EQ(ZQUpdaterVersionComparison::ignoreState(QString::fromUtf8(version), entry, now), state)
            << version;

    const QVariant malformed[] = {QVariant(), QVariant(QStringLiteral("120")), QVariant(QVariantList{120}),
                                  QVariant(QVariantMap{{QStringLiteral("version"), 120}})};
    for (const QVariant& stored : malformed)
        EXPECT_EQ(ZQUpdaterVersionComparison::ignoreState(QStringLiteral("120"), stored, skippedAt),
                  State::NotIgnored);
    const QVariant undated(QVariantMap{{QStringLiteral("version"), QStringLiteral("120")}});
    EXPECT_EQ(ZQUpdaterVersionComparison::ignoreState(QStringLiteral("120"), undated, skippedAt),
              State::Expired);
}

TEST(Recommendation, TheNewestFirstAmongEqualsUnlessIgnored)
{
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
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdate(track, ignoresNewest), nullptr);

    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day.addDays(2), {}), &second);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day.addSecs(1), {}), &oldest);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day, {}), nullptr);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, std::nullopt, {}), nullptr);
    EXPECT_EQ(ZQUpdaterVersionComparison::recommendedUpdateBefore(track, day.addDays(9), ignoresNewest),
              nullptr);
}
