/*
 * Checks how the loopback driver is found, judged and versioned, and how its installer is offered
 * and started. Most tests build small bundles in a temporary folder and pass their paths to the
 * static functions of SystemAudio, so the result depends on what is on disk and not on an
 * installed driver. makeDriver() produces the driver bundles, from a complete signed one to one
 * altered after signing. The last test looks at the real application bundle instead.
 */
#include "foundation/SystemAudioLogStream.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/SigningKey.h"
#include "recording/systemaudio/SystemAudio.h"
#include "tests/support/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates missing parent folders and replaces an existing file. The permissions come last, as a
// mode without a write bit must not get in the way of writing; an empty set leaves the default
// mode. A failed assertion leaves this helper only, and the caller goes on.
void writeFile(const QString& path, const QByteArray& contents, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// The table of cases fills these fields by position, so their order matters there.
struct DriverBundle {
    QVariantMap info;
    bool sign = false;
    bool tamperAfterSigning = false;
    QByteArray rawInfo; // written in place of info when set
    bool withoutExecutable = false;
};

// Builds the bundle in a fixed order: contents first, then the signature over them, then the
// alteration. A file added after signing would spoil the bundles meant to be valid. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
QString makeDriver(const QString& folder, const DriverBundle& bundle)
{
    const QString path = QDir(folder).filePath("QuillmoteLoopback.driver");
    QDir().mkpath(path + "/Contents");
    if (bundle.rawInfo.isEmpty())
        EXPECT_TRUE(platform::PropertyList::writeFile(bundle.info, path + "/Contents/Info.plist"));
    else
        writeFile(path + "/Contents/Info.plist", bundle.rawInfo);
    if (!bundle.withoutExecutable)
        writeFile(path + "/Contents/MacOS/qmloopback", "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner);
    writeFile(path + "/Contents/Resources/quillmote-loopback.pa", "load-module module-null-sink\n");
    if (bundle.sign) {
        // A new key for each signed bundle, so no key has to be kept with the tests.
        const auto key = platform::SigningKey::generate();
        EXPECT_TRUE(key.ok());
        EXPECT_TRUE(platform::CodeSigner::signBundle(path, *key));
    }
    // Overwrites a resource that the signature already covers: the signed text loads
    // module-null-sink, the new text names another module, and the two no longer match.
    if (bundle.tamperAfterSigning)
        writeFile(path + "/Contents/Resources/quillmote-loopback.pa", "load-module module-something-else\n");
    return path;
}

const QVariantMap FullInfo{
    {"CFBundleExecutable", "qmloopback"}, {"CFBundleVersion", "7"}, {"CFBundleShortVersionString", "1.2.0"}};
// Without a short version string the display version falls back to CFBundleVersion, so both read
// "7".
const QVariantMap BuildVersionOnly{{"CFBundleExecutable", "qmloopback"}, {"CFBundleVersion", "7"}};
const QVariantMap NoExecutable{{"CFBundleVersion", "7"}, {"CFBundleShortVersionString", "1.2.0"}};

} // namespace

TEST(SystemAudioDriver, InstallStatusAndVersionsOverDriverBundles)
{
    struct Case {
        const char* name;
        std::optional<DriverBundle> bundle; // none: missing
        int status;
        std::optional<QString> version;
        std::optional<QString> displayVersion;
    };
    // The signature is judged before Info.plist: with the same unreadable plist, the unsigned
    // bundle is NotValidlySigned and the signed one NotInstalled. A signed bundle that names no
    // executable is also NotInstalled, while one that names an executable that is not there is
    // NotValidlySigned. The versions are read regardless of the status, so a tampered bundle still
    // answers "7" and "1.2.0".
    const Case cases[] = {
        {"missing", std::nullopt, SystemAudio::NotInstalled, std::nullopt, std::nullopt},
        {"valid", DriverBundle{FullInfo, true, false, {}, false}, SystemAudio::Installed, "7", "1.2.0"},
        {"no short version", DriverBundle{BuildVersionOnly, true, false, {}, false}, SystemAudio::Installed,
         "7", "7"},
        {"unsigned", DriverBundle{FullInfo, false, false, {}, false}, SystemAudio::NotValidlySigned, "7",
         "1.2.0"},
        {"unsigned, unreadable Info.plist", DriverBundle{{}, false, false, "not a plist", false},
         SystemAudio::NotValidlySigned, std::nullopt, std::nullopt},
        {"tampered", DriverBundle{FullInfo, true, true, {}, false}, SystemAudio::NotValidlySigned, "7",
         "1.2.0"},
        {"signed, no executable named", DriverBundle{NoExecutable, true, false, {}, false},
         SystemAudio::NotInstalled, "7", "1.2.0"},
        {"signed, the executable missing", DriverBundle{FullInfo, true, false, {}, true},
         SystemAudio::NotValidlySigned, "7", "1.2.0"},
        {"signed, unreadable Info.plist", DriverBundle{{}, true, false, "not a plist", false},
         SystemAudio::NotInstalled, std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        // The missing case uses the same bundle name in an empty folder, so only its absence makes
        // the difference.
        const QString driver = test.bundle ? makeDriver(folder.path(), *test.bundle)
                                           : folder.filePath("QuillmoteLoopback.driver");
        EXPECT_EQ(SystemAudio::extensionInstallStatus(driver), test.status);
        EXPECT_EQ(SystemAudio::versionOfExtension(driver), test.version);
        EXPECT_EQ(SystemAudio::displayVersionOfExtension(driver), test.displayVersion);
    }
}

TEST(SystemAudioDriver, TheDriverLivesInTheUsersDataFolderUnlessSetOtherwise)
{
    qputenv("XDG_DATA_HOME", "/home/someone/.data");
    EXPECT_EQ(SystemAudio::loopbackDriverURL(), "/home/someone/.data/quillmote/QuillmoteLoopback.driver");
    SystemAudio::setLoopbackDriverURL("/elsewhere/QuillmoteLoopback.driver");
    EXPECT_EQ(SystemAudio::loopbackDriverURL(), "/elsewhere/QuillmoteLoopback.driver");
    // Called without a path, the check uses the URL set above, where there is no bundle.
    EXPECT_EQ(SystemAudio::extensionInstallStatus(), SystemAudio::NotInstalled);
    EXPECT_FALSE(systemAudioLogStream.has_value()); // nobody sets it: the Part's lines go nowhere
}

TEST(SystemAudioDriver, TheApplicationsLoopbackVersionComesFromItsInfoDictionary)
{
    struct Case {
        QVariant value;
        std::optional<QString> expected;
    };
    // A number is not turned into text: 42 gives no version, just as a missing key does.
    for (const Case& test :
         {Case{"1.4.2", "1.4.2"}, Case{42, std::nullopt}, Case{QVariant(), std::nullopt}}) {
        QTemporaryDir folder;
        QVariantMap info{{"CFBundleIdentifier", "com.tobrenix.quillmote"}};
        // An invalid value stands for a dictionary without the key.
        if (test.value.isValid())
            info.insert("LoopbackVersion", test.value);
        ASSERT_TRUE(QDir().mkpath(folder.filePath("App.app/Contents")));
        ASSERT_TRUE(platform::PropertyList::writeFile(info, folder.filePath("App.app/Contents/Info.plist")));
        EXPECT_EQ(SystemAudio::appVersionOfExtension(platform::Bundle(folder.filePath("App.app"))),
                  test.expected);
    }
}

TEST(SystemAudioDriver, TheInstallAlertOffersInstallThenCancel)
{
    const platform::Alert alert = SystemAudio::makeInstallLoopbackAlert();
    EXPECT_EQ(alert.iconName(), "Speaker");
    EXPECT_EQ(alert.messageText(), "Install Quillmote Loopback to record your Mac's system audio.");
    EXPECT_EQ(
        alert.informativeText(),
        "Recording the system audio on your Mac requires the Quillmote Loopback plugin which creates an "
        "audio "
        "device that will be used as the output device for sound playing on the system during recordings.");
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(alert.buttons().size(), 2);
    EXPECT_EQ(alert.buttons()[0].title, "Install");
    EXPECT_EQ(alert.buttons()[1].title, "Cancel");
}

TEST(SystemAudioDriver, TheInstallerAndUninstallerAreStartedFromTheBundleAndMissingOnesAreIgnored)
{
    QTemporaryDir folder;
    const QString app = folder.filePath("App.app");
    ASSERT_TRUE(QDir().mkpath(app + "/Contents"));
    ASSERT_TRUE(platform::PropertyList::writeFile(
        QVariantMap{{"CFBundleIdentifier", "com.tobrenix.quillmote"}}, app + "/Contents/Info.plist"));
    // The folder exists but is empty, so the first two launches find a bundle without the
    // programs.
    ASSERT_TRUE(QDir().mkpath(app + "/Contents/Resources"));
    const platform::Bundle bundle(app);
    // Nothing to start yet: nothing happens.
    SystemAudio::launchLoopbackInstaller(bundle);
    SystemAudio::launchLoopbackUninstaller(bundle);

    const QString marker = folder.filePath("started");
    for (const QString name : {"Quillmote Loopback Installer", "Quillmote Loopback Uninstaller"})
        writeFile(app + "/Contents/Resources/" + name + ".run",
                  "#!/bin/sh\necho \"$0 $#\" >> '" + marker.toUtf8() + "'\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SystemAudio::launchLoopbackInstaller(bundle);
    SystemAudio::launchLoopbackUninstaller(bundle);
    // Gives an empty list until the first script has created the file, so it can be polled from
    // the start.
    const auto lines = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    };
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }));
    // The two scripts run as separate processes and may write in either order, hence the sort. The
    // 0 at the end of a line means that the script was given no arguments.
    QStringList started = lines();
    started.sort();
    EXPECT_EQ(started, (QStringList{app + "/Contents/Resources/Quillmote Loopback Installer.run 0",
                                    app + "/Contents/Resources/Quillmote Loopback Uninstaller.run 0"}));
}

TEST(SystemAudioDriver, TheDriverTheApplicationCarriesIsIntactAndOfItsLoopbackVersion)
{
    const platform::Bundle app(QMO_APP_BUNDLE);
    const std::optional<QString> driver = app.resourcePath() + "/QuillmoteLoopback.driver";
    EXPECT_EQ(SystemAudio::extensionInstallStatus(*driver), SystemAudio::Installed);
    // Needed before the comparison below: two absent versions would compare equal and let it pass.
    ASSERT_TRUE(SystemAudio::appVersionOfExtension(app).has_value());
    EXPECT_EQ(SystemAudio::displayVersionOfExtension(*driver), SystemAudio::appVersionOfExtension(app));
    EXPECT_TRUE(app.pathForResource("Quillmote Loopback Installer", "run").has_value());
    EXPECT_TRUE(app.pathForResource("Quillmote Loopback Uninstaller", "run").has_value());
    EXPECT_TRUE(app.pathForResource("qmaudiobuddy", "").has_value());
}
