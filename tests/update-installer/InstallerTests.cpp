#include "platform/core/Bundle.h"
#include "platform/security/CodeSignature.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/SigningKey.h"
#include "update-installer/AppDelegate.h"
#include "update-installer/ZQUpdateAppReplacer.h"
#include "update-installer/ZQUpdateInstallerArguments.h"
#include "update-installer/ZQUpdateOldAppPath.h"
#include "update-installer/ZQUpdateProcessWatch.h"
#include "update-installer/privileged/ZQUpdatePrivilegedSwap.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A bundle with an identifier and a version; signed when a key is given.
QString makeBundle(const QString& path, const QString& version, const platform::SigningKey* key = nullptr)
{
    writeFile(path + QStringLiteral("/Contents/Info.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.tobrenix.installertest</string>"
              "<key>CFBundleVersion</key><string>" +
                  version.toUtf8() + "</string></dict></plist>\n");
    writeFile(path + QStringLiteral("/Contents/Resources/notes.txt"), version.toUtf8());
    if (key) {
        EXPECT_TRUE(platform::CodeSigner::signBundle(path, *key).ok());
    }
    return path;
}

platform::SigningKey generatedKey()
{
    platform::Result<platform::SigningKey> key = platform::SigningKey::generate();
    EXPECT_TRUE(key.ok());
    return std::move(key).value();
}

} // namespace

TEST(InstallerCommandLine, TakesExactlyFiveArgumentsAndAStrictPid)
{
    const QString a = QStringLiteral("/a.app"), b = QStringLiteral("/b.app"), z = QStringLiteral("/u.zip");
    const struct {
        QStringList arguments;
        bool accepted;
    } cases[] = {
        {{QStringLiteral("installer"), QStringLiteral("4321"), a, b, z}, true},
        {{QStringLiteral("installer"), QStringLiteral("4321"), a, b}, false},
        {{QStringLiteral("installer"), QStringLiteral("4321"), a, b, z, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("-4321"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("+4321"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral(" 4321"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("4321x"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("04321"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("0"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("1"), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("99999999999"), a, b, z}, false},
        {{QStringLiteral("installer"), QString(), a, b, z}, false},
        {{QStringLiteral("installer"), QStringLiteral("4321"), QStringLiteral("a.app"), b, z}, false},
    };
    for (const auto& item : cases) {
        const std::optional<ZQUpdateInstallerArguments> parsed =
            ZQUpdateInstallerArguments::parse(item.arguments);
        EXPECT_EQ(parsed.has_value(), item.accepted) << item.arguments.join(u' ').toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->processIdentifier, 4321);
            EXPECT_EQ(parsed->newAppPath, a);
            EXPECT_EQ(parsed->installedAppPath, b);
            EXPECT_EQ(parsed->archivePath, z);
        }
    }
    EXPECT_EQ(ZQUpdateInstallerArguments::launchedIncorrectlyText({QStringLiteral("x"), QStringLiteral("y")}),
              QStringLiteral("Arguments:\nx\ny\n\nPlease contact Tobrenix Support using the email address "
                             "support@tobrenix.com"));
}

TEST(InstallerOldAppPath, TrimsTheVersionAtItsEndsAndCountsPastTakenNames)
{
    const struct {
        QString version, trimmed;
    } versions[] = {
        {QStringLiteral("1.4 (b)"), QStringLiteral("1.4 (b)")},
        {QStringLiteral("/12/"), QStringLiteral("12")},
        {QStringLiteral("  2.0-rc1 !"), QStringLiteral("2.0-rc1")},
        {QStringLiteral("***"), QString()},
    };
    for (const auto& item : versions)
        EXPECT_EQ(ZQUpdateOldAppPath::trimmedVersion(item.version), item.trimmed)
            << item.version.toStdString();

    QTemporaryDir folder;
    const QString installed =
        makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("/12/"));
    EXPECT_EQ(ZQUpdateOldAppPath::oldAppTemporaryPath(installed),
              folder.filePath(QStringLiteral("Quill (12).app")));
    const QStringList taken{folder.filePath(QStringLiteral("Quill (12).app")),
                            folder.filePath(QStringLiteral("Quill (12) 2.app"))};
    EXPECT_EQ(ZQUpdateOldAppPath::oldAppTemporaryPath(
                  installed, [&](const QString& path) { return taken.contains(path); }),
              folder.filePath(QStringLiteral("Quill (12) 3.app")));
    EXPECT_EQ(ZQUpdateOldAppPath::oldAppTemporaryPath(folder.filePath(QStringLiteral("Missing.app"))),
              folder.filePath(QStringLiteral("Missing (old).app")));
}

TEST(InstallerSwap, ReplacesTheBundleAndKeepsThePreviousOneAtItsTemporaryName)
{
    QTemporaryDir folder;
    const QString installed = makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("100"));
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"));
    ASSERT_EQ(symlink("Resources/notes.txt",
                      QFile::encodeName(update + QStringLiteral("/Contents/notes")).constData()),
              0);
    const QString temporary = ZQUpdateOldAppPath::oldAppTemporaryPath(installed);
    QStringList log;
    const ZQUpdateAppReplacer replacer([&](const QString& text) { log.append(text); },
                                       [](std::chrono::seconds) {});
    ASSERT_TRUE(replacer.replaceApp(installed, update, temporary).ok());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("101"));
    EXPECT_EQ(QFileInfo(installed + QStringLiteral("/Contents/notes")).symLinkTarget(),
              installed + QStringLiteral("/Contents/Resources/notes.txt"));
    EXPECT_EQ(platform::Bundle(temporary).version(), QStringLiteral("100"));
    EXPECT_TRUE(log.contains(QStringLiteral("ZQUpdateInstaller: Moving old version to temp location")));
}

TEST(InstallerSwap, AFailedCopyPutsThePreviousVersionBack)
{
    QTemporaryDir folder;
    const QString installed = makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("100"));
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"));
    // A pipe cannot be copied: the copy fails half way.
    ASSERT_EQ(mkfifo(QFile::encodeName(update + QStringLiteral("/Contents/pipe")).constData(), 0600), 0);
    const QString temporary = ZQUpdateOldAppPath::oldAppTemporaryPath(installed);
    const ZQUpdateAppReplacer replacer([](const QString&) {}, [](std::chrono::seconds) {});
    const platform::Status replaced = replacer.replaceApp(installed, update, temporary);
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error().domain(), QStringLiteral("ZQUpdater"));
    EXPECT_EQ(replaced.error().localizedDescription(),
              QStringLiteral("Could not install the application update."));
    EXPECT_TRUE(replaced.error().localizedFailureReason().startsWith(QStringLiteral("Couldn't copy ")));
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

TEST(InstallerErrors, AreCompletedBeforeTheyAreShown)
{
    using platform::LocalizedDescriptionKey, platform::LocalizedFailureReasonErrorKey,
        platform::LocalizedRecoverySuggestionErrorKey;
    const struct {
        QVariantMap info;
        QString description, suggestion;
    } cases[] = {
        {{},
         QStringLiteral("Whoops. An error occurred."),
         QStringLiteral("Contact Tobrenix support if needed.")},
        {{{LocalizedDescriptionKey, QStringLiteral("D")},
          {LocalizedFailureReasonErrorKey, QStringLiteral("R")}},
         QStringLiteral("D"),
         QStringLiteral("R")},
        {{{LocalizedDescriptionKey, QStringLiteral("D")},
          {LocalizedRecoverySuggestionErrorKey, QStringLiteral("S")}},
         QStringLiteral("D"),
         QStringLiteral("S")},
        {{{LocalizedDescriptionKey, QStringLiteral("D")},
          {LocalizedFailureReasonErrorKey, QStringLiteral("R")},
          {LocalizedRecoverySuggestionErrorKey, QStringLiteral("S")}},
         QStringLiteral("D"),
         QStringLiteral("S\n\nR")},
    };
    for (const auto& item : cases) {
        const platform::Error completed =
            AppDelegate::completedError(platform::Error(QStringLiteral("Z"), 7, item.info));
        EXPECT_EQ(completed.domain(), QStringLiteral("Z"));
        EXPECT_EQ(completed.code(), 7);
        EXPECT_EQ(completed.localizedDescription(), item.description);
        EXPECT_EQ(completed.localizedRecoverySuggestion(), item.suggestion);
        EXPECT_FALSE(completed.userInfo().contains(LocalizedFailureReasonErrorKey));
    }
}

TEST(InstallerProcessWatch, SeesTheEndOfTheProcessAndNotAReusedPid)
{
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    const ZQUpdateProcessWatch watch(child);
    EXPECT_FALSE(watch.hasExited());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(watch.hasExited());
    // A pid that no process has is gone from the start.
    EXPECT_TRUE(ZQUpdateProcessWatch(child).hasExited());
}

// The root helper's work, in a temporary folder and without rights (its folder check is the test's).
class PrivilegedSwapTest : public testing::Test {
protected:
    void SetUp() override
    {
        installed = makeBundle(folder.filePath(QStringLiteral("Applications/Quill.app")),
                               QStringLiteral("100"), &key);
    }
    platform::Status install(const QString& update) const
    {
        const ZQUpdatePrivilegedSwap swap([](const QString&) {},
                                          [](const QString&) { return platform::Status(); });
        return swap.install(update, installed);
    }
    QStringList applications() const
    {
        return QDir(folder.filePath(QStringLiteral("Applications")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir folder;
    platform::SigningKey key = generatedKey();
    QString installed;
};

TEST_F(PrivilegedSwapTest, InstallsAVerifiedCopyAndLeavesNoStagingBehind)
{
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"), &key);
    ASSERT_TRUE(install(update).ok());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("101"));
    EXPECT_TRUE(platform::CodeSignature::haveSameSigner(installed, update));
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
}

TEST_F(PrivilegedSwapTest, RefusesWhatTheUserCouldHaveChangedOrDowngraded)
{
    platform::SigningKey other = generatedKey();
    const struct {
        const char* what;
        QString version;
        const platform::SigningKey* signer;
        bool tamper;
    } cases[] = {
        {"another signer", QStringLiteral("101"), &other, false},
        {"unsigned", QStringLiteral("101"), nullptr, false},
        {"tampered", QStringLiteral("101"), &key, true},
        {"downgrade", QStringLiteral("99"), &key, false},
        {"same version", QStringLiteral("100"), &key, false},
    };
    int number = 0;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const QString update = makeBundle(folder.filePath(QStringLiteral("cache%1/Quill.app").arg(++number)),
                                          item.version, item.signer);
        if (item.tamper)
            writeFile(update + QStringLiteral("/Contents/Resources/notes.txt"), "changed");
        EXPECT_FALSE(install(update).ok());
        EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
        EXPECT_TRUE(platform::CodeSignature::checkBundle(installed).ok());
        EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
    }
}

TEST_F(PrivilegedSwapTest, NeverWorksInAFolderOthersMayWriteOrUnderUsr)
{
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"), &key);
    const QString applicationsFolder = folder.filePath(QStringLiteral("Applications"));
    chmod(QFile::encodeName(applicationsFolder).constData(), 0777);
    EXPECT_FALSE(ZQUpdatePrivilegedSwap::checkRootOnlyFolder(applicationsFolder).ok());
    const ZQUpdatePrivilegedSwap strict([](const QString&) {}, ZQUpdatePrivilegedSwap::checkRootOnlyFolder);
    EXPECT_FALSE(strict.install(update, installed).ok());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    EXPECT_FALSE(strict.install(update, QStringLiteral("/usr/share/Quill.app")).ok());

    // A folder of root's alone inside one that others may write is no safer.
    chmod(QFile::encodeName(applicationsFolder).constData(), 0755);
    chmod(QFile::encodeName(folder.path()).constData(), 0777);
    EXPECT_FALSE(ZQUpdatePrivilegedSwap::checkRootOnlyFolder(applicationsFolder).ok());
    EXPECT_TRUE(ZQUpdatePrivilegedSwap::checkRootOnlyFolder(QStringLiteral("/usr/share")).ok());
}

// The root helper takes nothing but its fixed argument form; a refused command line answers no "ready",
// so the application never ends for it.
TEST(PrivilegedHelper, RefusesACommandLineOutsideItsForm)
{
    const QString helper =
        QStringLiteral(QMO_BUILD_DIR "/update-installer/privileged/ZQUpdatePrivilegedHelper");
    const QString a = QStringLiteral("/a.app"), b = QStringLiteral("/b.app");
    const struct {
        QStringList arguments;
        const char* invokingUser;
    } cases[] = {
        {{QStringLiteral("4321"), a, b}, nullptr},
        {{QStringLiteral("4321"), a}, "1000"},
        {{QStringLiteral("x4321"), a, b}, "1000"},
        {{QStringLiteral("4321"), QStringLiteral("a.app"), b}, "1000"},
        {{QStringLiteral("4321"), a, b, QStringLiteral("LD_PRELOAD=/tmp/evil.so")}, "1000"},
        {{QStringLiteral("4321"), a, b, QStringLiteral("WAYLAND_DISPLAY=../../socket")}, "1000"},
        {{QStringLiteral("4321"), a, b}, "01000"},
    };
    for (const auto& item : cases) {
        QProcess process;
        QProcessEnvironment environment;
        if (item.invokingUser)
            environment.insert(QStringLiteral("PKEXEC_UID"), QString::fromLatin1(item.invokingUser));
        process.setProcessEnvironment(environment);
        process.start(helper, item.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2) << item.arguments.join(u' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}
