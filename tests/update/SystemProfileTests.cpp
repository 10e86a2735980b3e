#include "update/ZQUpdateSystemProfile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QStringList keysOf(const QList<std::pair<QString, QString>>& dictionary)
{
    QStringList keys;
    for (const auto& entry : dictionary)
        keys.append(entry.first);
    return keys;
}

} // namespace

TEST(SystemProfile, DescribesThisMachineWithoutNamingIt)
{
    const ZQUpdateSystemProfile profile = ZQUpdateSystemProfile::systemProfile();
    const QList<std::pair<QString, QString>> json = profile.JSONDictionary();
    const QStringList always{"is64bit", "CPUCount",         "CPUSpeed",   "RAM",
                             "VRAM",    "numberOfDisplays", "resolutions"};
    for (const QString& key : always)
        EXPECT_TRUE(keysOf(json).contains(key)) << key.toStdString();

    const QList<QScreen*> screens = QGuiApplication::screens();
    EXPECT_EQ(profile.numberOfDisplays(), static_cast<quint64>(screens.size()));
    const QRect first = screens.front()->geometry();
    EXPECT_TRUE(profile.resolutions().startsWith(QStringLiteral("{%1, %2} (%3)")
                                                     .arg(first.width())
                                                     .arg(first.height())
                                                     .arg(screens.front()->devicePixelRatio(), 0, 'f', 1)));
    EXPECT_GE(profile.CPUCount(), 1u);
    EXPECT_GT(profile.RAM(), 0u);

    char hostName[256] = {};
    ASSERT_EQ(gethostname(hostName, sizeof hostName - 1), 0);
    const QString user = qEnvironmentVariable("USER");
    for (const auto& [key, value] : json) {
        EXPECT_NE(value, QString::fromLocal8Bit(hostName)) << key.toStdString();
        EXPECT_TRUE(user.isEmpty() || !value.contains(user)) << key.toStdString();
    }
}

TEST(SystemProfile, MissingValuesAreLeftOutAndNumbersAreText)
{
    ZQUpdateSystemProfile profile;
    profile.setOSVersion(QStringLiteral("12"));
    profile.setRAM(16384);
    profile.setIs64bit(true);
    const QList<std::pair<QString, QString>> expected{
        {"OSVersion", "12"}, {"is64bit", "1"}, {"CPUCount", "0"},         {"CPUSpeed", "0"},
        {"RAM", "16384"},    {"VRAM", "0"},    {"numberOfDisplays", "0"}, {"resolutions", ""}};
    EXPECT_EQ(profile.JSONDictionary(), expected);
    EXPECT_TRUE(
        profile.stringValue().startsWith(QStringLiteral("OSVersion = 12\nOSBuild = (null)\nmachineName = ")));
    EXPECT_TRUE(profile.stringValue().endsWith(QStringLiteral("resolutions = \nlanguage = (null)\n")));
}

TEST(SystemProfile, NamesProcessorFamilies)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Intel(R) Core(TM) i7-8559U CPU @ 2.70GHz", "i7"},
        {"Intel(R) Xeon(R) Processor @ 2.00GHz", "Xeon"},
        {"Intel(R) Pentium(R) CPU", "Unknown"},
        {"Apple M2 Pro", "M2 Pro"},
        {"AMD Ryzen 7 5800X", "Unknown"},
    };
    for (const auto& [text, family] : cases)
        EXPECT_EQ(ZQUpdateSystemProfile::CPUFamily(QString::fromUtf8(text)), QString::fromUtf8(family))
            << text;
    EXPECT_EQ(ZQUpdateSystemProfile::CPUFamily(std::nullopt), QStringLiteral("Unknown"));
}
