/*
 * Checks how the error builders turn their properties and a user info map into an Error. A builder
 * starts from defaults, is changed through setters or a configuring callback, and can then build
 * repeatedly without being altered. Where a property and the map supply the same key, the property
 * wins, unless it has been cleared.
 */
#include "foundation/NSErrorBuilder.h"
#include "foundation/ZQNSErrorBuilder.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ZQNSErrorBuilder, UnchangedBuilderGivesTheDefaultError)
{
    const Error error = ZQNSErrorBuilder::errorBuilder()->error();
    EXPECT_EQ(error.domain(), CocoaErrorDomain);
    EXPECT_EQ(error.code(), 0);
    // Compares the whole map, so any additional default entry would fail here.
    EXPECT_EQ(error.userInfo(), (QVariantMap{{LocalizedDescriptionKey, QStringLiteral("Unknown error.")}}));
}

TEST(ZQNSErrorBuilder, PropertiesWinOverUserInfoAndLaterAppendsWin)
{
    ZQNSErrorBuilder builder;
    builder.setUserInfo(
        {{LocalizedDescriptionKey, QStringLiteral("from user info")}, {QStringLiteral("a"), 1}});
    // "a" goes from 1 to 2, then "b" from 3 to 4: an append replaces the keys it names and leaves
    // the rest alone.
    builder.appendUserInfo({{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}});
    builder.appendUserInfo({{QStringLiteral("b"), 4}});
    builder.setLocalizedDescription(QStringLiteral("from property"));
    builder.setLocalizedFailureReason(QStringLiteral("reason"));
    builder.setURL(QUrl(QStringLiteral("https://example.org/x")));
    builder.setFilePath(QStringLiteral("/tmp/x"));
    const Error underlying(PosixErrorDomain, 2);
    builder.setUnderlyingError(underlying);

    const Error error = builder.error();
    EXPECT_EQ(error.localizedDescription(), "from property");
    EXPECT_EQ(error.localizedFailureReason(), "reason");
    EXPECT_EQ(error.userInfoValue(QStringLiteral("a")).toInt(), 2);
    EXPECT_EQ(error.userInfoValue(QStringLiteral("b")).toInt(), 4);
    EXPECT_EQ(error.userInfoValue(URLErrorKey).toUrl(), QUrl(QStringLiteral("https://example.org/x")));
    EXPECT_EQ(error.userInfoValue(FilePathErrorKey).toString(), "/tmp/x");
    EXPECT_EQ(error.underlyingError(), underlying);
    // A property that was never set adds no key at all, not even an empty one.
    EXPECT_FALSE(error.userInfo().contains(HelpAnchorErrorKey));
    EXPECT_EQ(builder.error(), error) << "building leaves the builder unchanged";
}

TEST(ZQNSErrorBuilder, ClearedDescriptionKeepsOrOmitsTheUserInfoEntry)
{
    ZQNSErrorBuilder keeps;
    // Clearing removes the default "Unknown error." text, which would otherwise win over the map's
    // own description.
    keeps.setLocalizedDescription(std::nullopt);
    keeps.setUserInfo({{LocalizedDescriptionKey, QStringLiteral("own")}});
    EXPECT_EQ(keeps.error().userInfoValue(LocalizedDescriptionKey).toString(), "own");

    ZQNSErrorBuilder omits;
    omits.setLocalizedDescription(std::nullopt);
    EXPECT_TRUE(omits.error().userInfo().isEmpty());
}

TEST(ZQNSErrorBuilder, BuildErrorCallsTheCallbackOnceBeforeBuilding)
{
    int calls = 0;
    const auto configure = [&](ZQNSErrorBuilder& builder) {
        ++calls;
        builder.setDomain(QStringLiteral("Test"));
        builder.setCode(-7);
    };
    const Error viaClass = ZQNSErrorBuilder::buildError(configure);
    const Error viaFunction = ZQBuildNSError(configure);
    // One call for each of the two entry points; the counter is shared because both take the same
    // callback.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(viaClass, viaFunction);
    EXPECT_EQ(viaClass.domain(), "Test");
    EXPECT_EQ(viaClass.code(), -7);
}

TEST(NSErrorBuilder, StartsWithTheSameDefaults)
{
    const NSErrorBuilder plain;
    const ZQNSErrorBuilder builder;
    // One type exposes its values as plain fields and the other through getters, so their defaults
    // are compared one by one.
    EXPECT_EQ(plain.domain, builder.domain());
    EXPECT_EQ(plain.code, builder.code());
    EXPECT_EQ(plain.localizedDescription, builder.localizedDescription());
}
