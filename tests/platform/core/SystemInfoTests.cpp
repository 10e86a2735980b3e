/*
 * Checks how SystemInfo reads os-release text and dotted versions, and that its report on the
 * running machine agrees with itself. The parsing tests use fixed input, a temporary file and a
 * table, so their expected values don't depend on the host. The machine test can state only
 * relations and lower bounds, because its values come from wherever it runs.
 */
#include "platform/core/SystemInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(SystemInfo, ReadsOsReleaseValuesInAnyQuoting)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("os-release"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NAME=\"Some Linux\"\nVERSION_ID='22.04'\nBUILD_ID=rolling\nX_VERSION_ID=9\nQUOTED=\"a "
               "\\\"b\\\"\"\n");
    // Closing flushes the buffered bytes, so the lookups below, which open the file by its path,
    // see all of it.
    file.close();
    EXPECT_EQ(SystemInfo::osReleaseValue(QStringLiteral("NAME"), path), QStringLiteral("Some Linux"));
    EXPECT_EQ(SystemInfo::osReleaseValue(QStringLiteral("VERSION_ID"), path), QStringLiteral("22.04"));
    EXPECT_EQ(SystemInfo::osReleaseValue(QStringLiteral("BUILD_ID"), path), QStringLiteral("rolling"));
    EXPECT_EQ(SystemInfo::osReleaseValue(QStringLiteral("QUOTED"), path), QStringLiteral("a \"b\""));
    // ID is the tail of three keys in the file, so a lookup that matched less than the whole key
    // would return a value here.
    EXPECT_EQ(SystemInfo::osReleaseValue(QStringLiteral("ID"), path), std::nullopt);
    EXPECT_EQ(SystemInfo::osReleaseValue(QStringLiteral("ID"), directory.filePath(QStringLiteral("none"))),
              std::nullopt);
}

TEST(SystemInfo, DescribesThisMachine)
{
    const std::optional<QString> versionText = SystemInfo::operatingSystemVersionText();
    const std::optional<SystemInfo::Version> version = SystemInfo::operatingSystemVersion();
    if (versionText) {
        ASSERT_TRUE(version.has_value());
        // Only the major number is compared as text: "22.04" gives "22", while its minor part is
        // read as 4 and would no longer match "04".
        EXPECT_EQ(QString::number(version->major), versionText->section(u'.', 0, 0));
    }
    EXPECT_GE(SystemInfo::cpuCount(), 1u);
    EXPECT_GT(SystemInfo::physicalMemoryMegabytes(), 0u);
    EXPECT_EQ(SystemInfo::is64BitCapable(), sizeof(void*) == 8);
    EXPECT_FALSE(SystemInfo::preferredLanguages().isEmpty());
}

TEST(SystemInfo, ReadsDottedVersions)
{
    struct Case {
        const char* text;
        std::optional<SystemInfo::Version> version;
    };
    // Missing parts become 0, a fourth part is dropped, and reading stops at the first part that
    // is no number, so "3.x" is 3.0.0. Without a usable first number there is no version, which
    // includes one of twenty digits that overflows.
    const Case cases[] = {{"12", SystemInfo::Version{12, 0, 0}},
                          {"10.15", SystemInfo::Version{10, 15, 0}},
                          {"11.2.3", SystemInfo::Version{11, 2, 3}},
                          {"22.04", SystemInfo::Version{22, 4, 0}},
                          {"39.1.2.7", SystemInfo::Version{39, 1, 2}},
                          {"3.x", SystemInfo::Version{3, 0, 0}},
                          {"rolling", std::nullopt},
                          {"", std::nullopt},
                          {"99999999999999999999", std::nullopt}};
    for (const Case& c : cases) {
        const auto version = SystemInfo::versionFromText(QString::fromUtf8(c.text));
        ASSERT_EQ(version.has_value(), c.version.has_value()) << c.text;
        if (version) {
            EXPECT_EQ(version->major, c.version->major) << c.text;
            EXPECT_EQ(version->minor, c.version->minor) << c.text;
            EXPECT_EQ(version->patch, c.version->patch) << c.text;
        }
    }
}
