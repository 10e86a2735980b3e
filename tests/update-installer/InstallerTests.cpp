/*
 * Tests how an application bundle is replaced or moved, on small bundles that makeBundle writes
 * and signs in temporary folders. It goes from the parts to the whole: argument parsing and the
 * name for the old version, the swap done with the user's own rights, then root's swap, move and
 * copy called in this process, and the built helper run as a program. The last fixture runs
 * AppDelegate with recording services in place of alerts, relaunch and exit. Results are mostly
 * read back from the disk, as the installed version and the entries left beside it.
 */
#include "platform/core/Bundle.h"
#include "platform/security/CodeSignature.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/PrivilegedRunner.h"
#include "platform/security/SigningKey.h"
#include "platform/ui/AlertPresenter.h"
#include "tests/support/MainQueue.h"
#include "update-installer/AppDelegate.h"
#include "update-installer/ZQUpdateAppReplacer.h"
#include "update-installer/ZQUpdateInstallerArguments.h"
#include "update-installer/ZQUpdateOldAppPath.h"
#include "update-installer/ZQUpdatePrivilegedReport.h"
#include "update-installer/ZQUpdateProcessWatch.h"
#include "update-installer/privileged/ZQUpdatePrivilegedCopy.h"
#include "update-installer/privileged/ZQUpdatePrivilegedMove.h"
#include "update-installer/privileged/ZQUpdatePrivilegedSwap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes missing parent folders and replaces the content of a file that is there already. It
// returns void because ASSERT_TRUE needs that; a failed open ends this function and marks the test
// failed, but the caller goes on.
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
    // The notes repeat the version, so bundles of two versions differ in a resource as well as in
    // Info.plist. Tests that need a tampered bundle overwrite this file after signing.
    writeFile(path + QStringLiteral("/Contents/Resources/notes.txt"), version.toUtf8());
    // Signing comes last because the signature is made over the files present at that moment. A
    // caller that wants to add to the bundle first passes no key and signs it afterwards.
    if (key) {
        EXPECT_TRUE(platform::CodeSigner::signBundle(path, *key).ok());
    }
    return path;
}

// Every item of the tree, the tree itself included, belongs to this process's user and only that user
// may write it; nothing is set-id.
void expectClosedToOthers(const QString& tree)
{
    QStringList items{tree};
    // The iterator does not list the tree's root, so that is put in first. Hidden and System bring
    // in dot files, broken links and pipes, and without FollowSymlinks the walk does not enter a
    // linked folder.
    QDirIterator walk(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        items.append(walk.next());
    for (const QString& item : items) {
        struct stat status {};
        // lstat looks at a link itself; stat would report the owner and mode of what the link
        // names, which may lie outside the tree.
        ASSERT_EQ(lstat(QFile::encodeName(item).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, geteuid()) << item.toStdString();
        // Linux reports mode 0777 for a link whatever is asked, so the mode test would fail on any
        // link. The owner of the link is still checked above.
        if (!S_ISLNK(status.st_mode)) {
            EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX), 0u)
                << item.toStdString();
        }
    }
}

// chmod sets the mode as given, while the mode passed when a file is created is cut by the umask.
// So 0777 here really is writable by everybody.
void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

platform::SigningKey generatedKey()
{
    platform::Result<platform::SigningKey> key = platform::SigningKey::generate();
    EXPECT_TRUE(key.ok());
    return std::move(key).value();
}

} // namespace

// The program's own name counts as the first of the five arguments. One line is accepted and each
// of the others departs from it in one point: the count, the form of the pid, or a path that is
// not absolute. A pid has digits only, with no sign, space or leading zero, is above 1 and must
// fit its type, which 99999999999 does not.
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
        // The order matters to whoever starts the installer: pid, new application, installed
        // application, archive. A swap of the two applications would still parse, since both are
        // absolute paths.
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

// Trimming takes unwanted characters off the two ends only. "  2.0-rc1 !" loses its spaces and the
// mark but keeps the dash inside, "1.4 (b)" keeps its closing bracket, and "***" has nothing left.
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
    // The version from the bundle goes into a file name, where the slashes of "/12/" would read as
    // folders; trimmed, it gives "Quill (12).app".
    const QString installed =
        makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("/12/"));
    EXPECT_EQ(ZQUpdateOldAppPath::oldAppTemporaryPath(installed),
              folder.filePath(QStringLiteral("Quill (12).app")));
    // The second argument answers whether a name is taken, so no such files have to be made. The
    // plain name is tried first, then the counter starts at 2: with "(12)" and "(12) 2" taken the
    // answer is "(12) 3".
    const QStringList taken{folder.filePath(QStringLiteral("Quill (12).app")),
                            folder.filePath(QStringLiteral("Quill (12) 2.app"))};
    EXPECT_EQ(ZQUpdateOldAppPath::oldAppTemporaryPath(
                  installed, [&](const QString& path) { return taken.contains(path); }),
              folder.filePath(QStringLiteral("Quill (12) 3.app")));
    // A bundle that is not there has no version to read, and "old" takes its place in the name.
    EXPECT_EQ(ZQUpdateOldAppPath::oldAppTemporaryPath(folder.filePath(QStringLiteral("Missing.app"))),
              folder.filePath(QStringLiteral("Missing (old).app")));
}

TEST(InstallerSwap, ReplacesTheBundleAndKeepsThePreviousOneAtItsTemporaryName)
{
    QTemporaryDir folder;
    const platform::SigningKey key = generatedKey();
    const QString installed =
        makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("100"), &key);
    // Made without a key, because the link below has to be in the bundle before it is signed.
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"));
    // The target is relative to the link's own folder, so a link that is copied as a link points
    // into whichever bundle holds it. An absolute target would still lead back to the cache after
    // the install.
    ASSERT_EQ(symlink("Resources/notes.txt",
                      QFile::encodeName(update + QStringLiteral("/Contents/notes")).constData()),
              0);
    ASSERT_TRUE(platform::CodeSigner::signBundle(update, key).ok());
    const QString temporary = ZQUpdateOldAppPath::oldAppTemporaryPath(installed);
    QStringList log;
    // The second function stands where the replacer would wait; returning at once keeps the test
    // from sleeping.
    const ZQUpdateAppReplacer replacer([&](const QString& text) { log.append(text); },
                                       [](std::chrono::seconds) {});
    ASSERT_TRUE(replacer.replaceApp(installed, update, temporary).ok());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("101"));
    // symLinkTarget answers an absolute path, which must lie in the installed bundle and not in
    // the cache. Had the copy followed the link, a plain file would be here and the target would
    // be empty.
    EXPECT_EQ(QFileInfo(installed + QStringLiteral("/Contents/notes")).symLinkTarget(),
              installed + QStringLiteral("/Contents/Resources/notes.txt"));
    // Success does not delete the old bundle: version 100 is left under the temporary name, and
    // clearing it away is no part of replaceApp.
    EXPECT_EQ(platform::Bundle(temporary).version(), QStringLiteral("100"));
    EXPECT_TRUE(log.contains(QStringLiteral("ZQUpdateInstaller: Moving old version to temp location")));
}

// The user's own installer checks the update again before it touches anything.
TEST(InstallerSwap, RefusesAnUpdateNotSignedByTheInstalledApplicationsSigner)
{
    QTemporaryDir folder;
    const platform::SigningKey key = generatedKey();
    const platform::SigningKey other = generatedKey();
    const QString installed =
        makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("100"), &key);
    const QString temporary = ZQUpdateOldAppPath::oldAppTemporaryPath(installed);
    const ZQUpdateAppReplacer replacer([](const QString&) {}, [](std::chrono::seconds) {});
    int number = 0;
    // A null signer makes an unsigned bundle and the other key a validly signed one from somebody
    // else. The cast gives both list elements the same type, which the loop over a braced list
    // needs.
    for (const platform::SigningKey* signer : {static_cast<const platform::SigningKey*>(nullptr), &other}) {
        const QString update = makeBundle(folder.filePath(QStringLiteral("cache%1/Quill.app").arg(++number)),
                                          QStringLiteral("101"), signer);
        EXPECT_FALSE(replacer.replaceApp(installed, update, temporary).ok());
        EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
        // The old version still at its path and nothing at the temporary name show that the
        // refusal came with no bundle left moved.
        EXPECT_FALSE(QFileInfo::exists(temporary));
    }
}

// The waiting function doubles as a hook: replaceApp calls it between its check of the update and
// the copy, so the update passes the check and then changes. If that wait went away or moved ahead
// of the check, this test would no longer reach the copy.
TEST(InstallerSwap, AFailedCopyPutsThePreviousVersionBack)
{
    QTemporaryDir folder;
    const platform::SigningKey key = generatedKey();
    const QString installed =
        makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("100"), &key);
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"), &key);
    const QString temporary = ZQUpdateOldAppPath::oldAppTemporaryPath(installed);
    // A pipe cannot be copied: one put there after the check fails the copy half way.
    const ZQUpdateAppReplacer replacer(
        [](const QString&) {},
        [&](std::chrono::seconds) {
            // The result is not looked at: should the replacer wait more than once, a second
            // mkfifo fails because the name exists and changes nothing.
            mkfifo(QFile::encodeName(update + QStringLiteral("/Contents/pipe")).constData(), 0600);
        });
    const platform::Status replaced = replacer.replaceApp(installed, update, temporary);
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error().domain(), QStringLiteral("ZQUpdater"));
    EXPECT_EQ(replaced.error().localizedDescription(),
              QStringLiteral("Could not install the application update."));
    // The reason tells which step failed. A refusal by the signature check would also leave
    // version 100 in place, but would not begin with "Couldn't copy ".
    EXPECT_TRUE(replaced.error().localizedFailureReason().startsWith(QStringLiteral("Couldn't copy ")))
        << replaced.error().localizedFailureReason().toStdString();
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    // Together with the version this shows the way back: the old bundle is at its own path again
    // and its temporary name is free.
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

TEST(InstallerErrors, AreCompletedBeforeTheyAreShown)
{
    using platform::LocalizedDescriptionKey, platform::LocalizedFailureReasonErrorKey,
        platform::LocalizedRecoverySuggestionErrorKey;
    // The cases give the rule for the suggestion: with neither text it is the default, a reason
    // alone takes its place, and with both the suggestion comes first, then a blank line, then the
    // reason. The default description is used only when the error brings none.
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
        // The reason has been folded into the suggestion by now; left in the error as well, it
        // could be shown twice.
        EXPECT_FALSE(completed.userInfo().contains(LocalizedFailureReasonErrorKey));
    }
}

TEST(InstallerProcessWatch, SeesTheEndOfTheProcessAndNotAReusedPid)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child only waits for a signal. _exit ends it without the exit handlers and buffered
        // output it inherited from the test program, should pause ever return.
        pause();
        _exit(0);
    }
    // The watch has to be made while the child lives, since it is to follow this process and not
    // merely the number.
    const ZQUpdateProcessWatch watch(child);
    EXPECT_FALSE(watch.hasExited());
    kill(child, SIGKILL);
    // A killed child keeps its pid as a zombie until its parent waits for it. Waiting here also
    // makes sure that the kill has taken effect before the next check.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(watch.hasExited());
    // A pid that no process has is gone from the start.
    EXPECT_TRUE(ZQUpdateProcessWatch(child).hasExited());
}

// The root helper's work, in a temporary folder and without rights (its folder check is the test's).
class PrivilegedSwapTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with a fresh folder, a fresh
    // key and version 100 installed. The members are initialised before SetUp runs, so the key is
    // ready to sign with.
    void SetUp() override
    {
        installed = makeBundle(folder.filePath(QStringLiteral("Applications/Quill.app")),
                               QStringLiteral("100"), &key);
    }
    // The default Status counts as success, so this folder check accepts any folder and the
    // refusals seen through install() come from the other checks. The real folder check has its
    // own test below.
    platform::Status install(const QString& update) const
    {
        const ZQUpdatePrivilegedSwap swap([](const QString&) {},
                                          [](const QString&) { return platform::Status(); });
        return swap.install(update, installed);
    }
    // Hidden entries are listed too, so a staging folder left under a dot name would show up and
    // break the comparisons with "Quill.app" alone.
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
    // The update must still be in the cache for this comparison: root's swap works on a copy and
    // leaves the original where it was.
    EXPECT_TRUE(platform::CodeSignature::haveSameSigner(installed, update));
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
}

// Each case has one thing wrong while the rest would pass: the signer, the content or the version.
// Against the installed 100, 99 is older and 100 is not newer, so both are refused. An old but
// rightly signed update is therefore no way back to an earlier version.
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
        // The counter gives each case a folder of its own, cache1 to cache5, so no files of an
        // earlier case are mixed into a later bundle.
        const QString update = makeBundle(folder.filePath(QStringLiteral("cache%1/Quill.app").arg(++number)),
                                          item.version, item.signer);
        // The bundle was signed by makeBundle just before, so this change leaves a signature that
        // no longer matches the content.
        if (item.tamper)
            writeFile(update + QStringLiteral("/Contents/Resources/notes.txt"), "changed");
        EXPECT_FALSE(install(update).ok());
        // The refusals must leave the installed bundle as it was, also because the five cases
        // share it: if one were installed, the cases after it would be compared with the wrong
        // version.
        EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
        EXPECT_TRUE(platform::CodeSignature::checkBundle(installed).ok());
        EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
    }
}

// Root's newer-than test is the updater's, so a beta that the updater offers is installed.
TEST(PrivilegedSwap, InstallsOnlyWhatTheUpdatersComparisonCallsNewer)
{
    const platform::SigningKey key = generatedKey();
    // A beta comes before its release, so 1.2b4 to 1.2 is accepted and the reverse is not. Parts
    // compare as numbers: 1.10 is above 1.9 and 100 above 99, where a comparison as text would say
    // the opposite. An equal version, the form "1-2" and an empty version are not newer.
    const struct {
        const char* installed;
        const char* update;
        bool accepted;
    } cases[] = {
        {"1.2b3", "1.2b4", true},  {"1.2b4", "1.2", true},  {"1.9", "1.10", true},     {"99", "100", true},
        {"1.2b4", "1.2b3", false}, {"1.2", "1.2b4", false}, {"1.2b3", "1.2b3", false}, {"1.2", "1-2", false},
        {"100", "99", false},      {"1.2", "", false},
    };
    const ZQUpdatePrivilegedSwap swap([](const QString&) {},
                                      [](const QString&) { return platform::Status(); });
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.installed) + " to " + item.update);
        // An accepted pair replaces the installed bundle, so each pair gets a new folder.
        QTemporaryDir folder;
        const QString installed = makeBundle(folder.filePath(QStringLiteral("Applications/Quill.app")),
                                             QString::fromUtf8(item.installed), &key);
        const QString update = makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")),
                                          QString::fromUtf8(item.update), &key);
        EXPECT_EQ(swap.install(update, installed).ok(), item.accepted);
        // The disk has to agree with the answer: the update's version after an acceptance, the old
        // one after a refusal.
        EXPECT_EQ(platform::Bundle(installed).version(),
                  QString::fromUtf8(item.accepted ? item.update : item.installed));
    }
}

// A link to a genuine update is not an update: root would put the user's link in its own place.
TEST_F(PrivilegedSwapTest, RefusesALinkToAGenuineUpdate)
{
    // Behind the link is an update that would pass by itself, with the right signer and 101 above
    // 100. That leaves the link as the ground for the refusal.
    const QString genuine =
        makeBundle(folder.filePath(QStringLiteral("cache/real/Quill.app")), QStringLiteral("101"), &key);
    const QString link = folder.filePath(QStringLiteral("cache/Quill.app"));
    ASSERT_TRUE(QFile::link(genuine, link));
    EXPECT_FALSE(install(link).ok());
    EXPECT_FALSE(QFileInfo(installed).isSymLink());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
}

// The modes the user gave the folders that the seal does not list are not root's modes.
TEST_F(PrivilegedSwapTest, InstallsWithFixedModesWhateverTheUserSet)
{
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"), &key);
    // The modes are loosened after signing, and the install must still succeed. What ends up in
    // the Applications folder then has to take its modes from root's copy and not from these.
    setMode(update, 0777);
    setMode(update + QStringLiteral("/Contents/_CodeSignature"), 0777);
    setMode(update + QStringLiteral("/Contents/_CodeSignature/CodeSignature"), 0666);
    ASSERT_TRUE(install(update).ok());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("101"));
    // Runs over the whole installed tree, so it covers the three items loosened above and those
    // that were left alone.
    expectClosedToOthers(installed);
    EXPECT_TRUE(platform::CodeSignature::checkBundle(installed).ok());
}

TEST_F(PrivilegedSwapTest, NeverWorksInAFolderOthersMayWriteOrUnderUsr)
{
    const QString update =
        makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"), &key);
    // The strict check is tried twice: called directly, and handed to a swap, where it must stop
    // the install with version 100 still in place.
    const QString applicationsFolder = folder.filePath(QStringLiteral("Applications"));
    chmod(QFile::encodeName(applicationsFolder).constData(), 0777);
    EXPECT_FALSE(ZQUpdatePrivilegedSwap::checkRootOnlyFolder(applicationsFolder).ok());
    const ZQUpdatePrivilegedSwap strict([](const QString&) {}, ZQUpdatePrivilegedSwap::checkRootOnlyFolder);
    EXPECT_FALSE(strict.install(update, installed).ok());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    // The folder check alone accepts /usr/share, as the end of this test shows, so this refusal
    // comes from elsewhere in install.
    EXPECT_FALSE(strict.install(update, QStringLiteral("/usr/share/Quill.app")).ok());

    // A folder of root's alone inside one that others may write is no safer.
    chmod(QFile::encodeName(applicationsFolder).constData(), 0755);
    // The folder itself is now 0755, but whoever may write its parent can rename it and put
    // another in its place. The check therefore has to look at the parents too.
    chmod(QFile::encodeName(folder.path()).constData(), 0777);
    EXPECT_FALSE(ZQUpdatePrivilegedSwap::checkRootOnlyFolder(applicationsFolder).ok());
    EXPECT_TRUE(ZQUpdatePrivilegedSwap::checkRootOnlyFolder(QStringLiteral("/usr/share")).ok());
}

// The root helper takes nothing but its fixed argument form; a refused command line answers no "ready",
// so the application never ends for it.
TEST(PrivilegedHelper, RefusesACommandLineOutsideItsForm)
{
    // QMO_BUILD_DIR is a string literal that the preprocessor joins to the rest, so this runs the
    // helper from the build tree and not an installed one.
    const QString helper =
        QStringLiteral(QMO_BUILD_DIR "/update-installer/privileged/ZQUpdatePrivilegedHelper");
    const QString a = QStringLiteral("/a.app"), b = QStringLiteral("/b.app");
    // The first case has the right form but lacks PKEXEC_UID, which pkexec sets for the program it
    // starts. The last has a user id with a leading zero. Those between carry a good id and fail
    // on their arguments: too few, one too many, the installer's form with a pid, a relative path,
    // and a path with "..".
    const struct {
        QStringList arguments;
        const char* invokingUser;
    } cases[] = {
        {{a, b}, nullptr},
        {{a}, "1000"},
        {{a, b, QStringLiteral("LD_PRELOAD=/tmp/evil.so")}, "1000"},
        {{QStringLiteral("4321"), a, b}, "1000"},
        {{QStringLiteral("a.app"), b}, "1000"},
        {{a, QStringLiteral("/opt/../etc/b.app")}, "1000"},
        {{a, b}, "01000"},
    };
    for (const auto& item : cases) {
        QProcess process;
        // A default QProcessEnvironment is empty and the helper does not inherit the test's
        // variables, so a PKEXEC_UID that happens to be set here cannot reach it.
        QProcessEnvironment environment;
        if (item.invokingUser)
            environment.insert(QStringLiteral("PKEXEC_UID"), QString::fromLatin1(item.invokingUser));
        process.setProcessEnvironment(environment);
        process.start(helper, item.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Status 2 stands for a refused command line; an update that is refused after "ready" ends
        // with 1, as a later test shows.
        EXPECT_EQ(process.exitCode(), 2) << item.arguments.join(u' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

// The root helper's move into the system Applications folder, in a temporary folder standing for /opt
// and without rights (its folder check is the test's).
class PrivilegedMoveTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(applicationsFolder());
        source =
            makeBundle(folder.filePath(QStringLiteral("Downloads/Quill.app")), QStringLiteral("100"), &key);
    }
    QString applicationsFolder() const { return folder.filePath(QStringLiteral("opt")); }
    QString destination() const { return applicationsFolder() + QStringLiteral("/Quill.app"); }
    // The folder check is a parameter so that one case can pass a failing one. allowAnyFolder is
    // static because a default argument cannot call on a member that needs an object.
    platform::Status move(const QString& from, const QString& to,
                          const ZQUpdatePrivilegedMove::FolderCheck& check = allowAnyFolder) const
    {
        return ZQUpdatePrivilegedMove(
                   applicationsFolder(), [](const QString&) {}, check)
            .move(from, to);
    }
    QStringList applications() const
    {
        return QDir(applicationsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Refused, with the folder and any bundle at the destination as they were.
    void expectRefused(const char* what, const QString& from, const QString& to,
                       const ZQUpdatePrivilegedMove::FolderCheck& check = allowAnyFolder) const
    {
        // Names the case in the output of a failure, since the checks below sit in this one
        // function whichever case called it.
        SCOPED_TRACE(what);
        const QStringList before = applications();
        // The version is optional, so the comparison also holds where there is no bundle at the
        // destination: it is empty before and must be empty after.
        const std::optional<QString> version = platform::Bundle(destination()).version();
        EXPECT_FALSE(move(from, to, check).ok());
        EXPECT_EQ(applications(), before);
        EXPECT_EQ(platform::Bundle(destination()).version(), version);
    }
    static platform::Status allowAnyFolder(const QString&) { return {}; }

    QTemporaryDir folder;
    platform::SigningKey key = generatedKey();
    QString source;
};

TEST_F(PrivilegedMoveTest, PutsAVerifiedCopyClosedToOthersInPlaceAndLeavesNoStagingBehind)
{
    ASSERT_TRUE(move(source, destination()).ok());
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
    EXPECT_EQ(platform::Bundle(destination()).version(), QStringLiteral("100"));
    EXPECT_TRUE(platform::CodeSignature::haveSameSigner(source, destination()));
    // Despite the name, move leaves its source in place; what arrives at the destination is a
    // copy.
    EXPECT_TRUE(QFileInfo::exists(source));
    QDirIterator walk(destination(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        struct stat status {};
        ASSERT_EQ(lstat(QFile::encodeName(walk.next()).constData(), &status), 0);
        // walk.next() has already stepped forward, and filePath() names the item just stepped to,
        // so the message points at the right one.
        EXPECT_EQ(status.st_uid, geteuid()) << walk.filePath().toStdString();
        EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID), 0u)
            << walk.filePath().toStdString();
    }

    // An older copy from the same signer that nobody runs is replaced, and nothing of it stays behind.
    ASSERT_TRUE(QDir(destination()).removeRecursively());
    makeBundle(destination(), QStringLiteral("90"), &key);
    ASSERT_TRUE(move(source, destination()).ok());
    EXPECT_EQ(platform::Bundle(destination()).version(), QStringLiteral("100"));
    EXPECT_EQ(applications(), QStringList{QStringLiteral("Quill.app")});
}

// A bundle anybody could sign replaces nothing but an earlier copy of itself from its own signer.
TEST_F(PrivilegedMoveTest, ReplacesOnlyTheSameApplicationFromTheSameSigner)
{
    platform::SigningKey other = generatedKey();
    // Same identifier, older version and a valid signature, but from another key: the signer is
    // the one thing that differs.
    makeBundle(destination(), QStringLiteral("90"), &other);
    expectRefused("another signer", source, destination());
    ASSERT_TRUE(QDir(destination()).removeRecursively());

    // Made unsigned, given another identifier and then signed with the source's key, so that now
    // the signer agrees and the identifier does not. Signing before the change would leave a
    // broken signature and test something else.
    makeBundle(destination(), QStringLiteral("90"));
    writeFile(destination() + QStringLiteral("/Contents/Info.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>org.example.other</string>"
              "<key>CFBundleVersion</key><string>90</string></dict></plist>\n");
    ASSERT_TRUE(platform::CodeSigner::signBundle(destination(), key).ok());
    expectRefused("another application", source, destination());
}

// Root's copy walks open folders: a link anywhere is copied as a link, never followed, and neither the
// owner nor the mode of what it names changes.
TEST(PrivilegedCopy, NeverFollowsALinkNorChangesWhatItNames)
{
    QTemporaryDir folder;
    // This folder lies beside the bundle and is opened to everybody on purpose: a copier that
    // followed a link and tightened the modes would turn its 0777 or 0666 into something narrower.
    const QString outside = folder.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/secret"), "mine");
    setMode(outside, 0777);
    setMode(outside + QStringLiteral("/secret"), 0666);
    const auto expectOutsideUntouched = [&] {
        for (const auto& [path, mode] : {std::pair{outside, mode_t(0777)},
                                         std::pair{outside + QStringLiteral("/secret"), mode_t(0666)}}) {
            struct stat status {};
            ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0);
            // The mask 07777 drops the bits for the file type and keeps the set-id and sticky bits
            // with the permissions, so the modes can be compared as numbers.
            EXPECT_EQ(status.st_mode & 07777, mode) << path.toStdString();
        }
    };

    // The bundle itself a link (as after a swap behind the check): the copy fails.
    const QString link = folder.filePath(QStringLiteral("Link.app"));
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_FALSE(ZQUpdatePrivilegedCopy::copyBundle(link, folder.filePath(QStringLiteral("copy1"))).ok());
    expectOutsideUntouched();

    // A folder inside it a link: copied as that link.
    const QString bundle = makeBundle(folder.filePath(QStringLiteral("Quill.app")), QStringLiteral("1"));
    ASSERT_TRUE(QFile::link(outside, bundle + QStringLiteral("/Contents/Plugins")));
    // Modes that must not survive the copy: a bundle folder open to all and a set-user-id file
    // that everybody may write.
    setMode(bundle, 0777);
    setMode(bundle + QStringLiteral("/Contents/Info.plist"), 04777);
    const QString copy = folder.filePath(QStringLiteral("copy2"));
    ASSERT_TRUE(ZQUpdatePrivilegedCopy::copyBundle(bundle, copy).ok());
    // The copied link must name the same absolute path as the original. A copier that followed it
    // would have made a real folder with "secret" inside, and the target would be empty.
    EXPECT_EQ(QFile::symLinkTarget(copy + QStringLiteral("/Contents/Plugins")), outside);
    expectClosedToOthers(copy);
    expectOutsideUntouched();
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(copy + QStringLiteral("/Contents/Info.plist")).constData(), &status), 0);
    // The source had 04777. Without the set-user-id bit and the write bits for group and others
    // that is 0755: the file stays executable but only its owner may change it.
    EXPECT_EQ(status.st_mode & 07777, 0755u);

    // A pipe, or a name that is already taken, fails the copy.
    ASSERT_EQ(mkfifo(QFile::encodeName(bundle + QStringLiteral("/Contents/pipe")).constData(), 0600), 0);
    EXPECT_FALSE(ZQUpdatePrivilegedCopy::copyBundle(bundle, folder.filePath(QStringLiteral("copy3"))).ok());
    EXPECT_FALSE(ZQUpdatePrivilegedCopy::copyBundle(bundle, copy).ok());
}

TEST_F(PrivilegedMoveTest, RefusesUncheckedBundlesAndDestinationsOutsideTheFolderOrInUse)
{
    // Makes a bundle whose signature is made after the mode is set. The signature then belongs to
    // the bundle as it stands, and a refusal of the "writable" and "setid" bundles comes from the
    // mode and not from a change after signing. The name gives each bundle its own folder.
    const auto signedWithMode = [&](const char* name, mode_t mode) {
        const QString bundle = makeBundle(
            folder.filePath(QStringLiteral("%1/Quill.app").arg(QLatin1String(name))), QStringLiteral("100"));
        chmod(QFile::encodeName(bundle + QStringLiteral("/Contents/Resources/notes.txt")).constData(), mode);
        EXPECT_TRUE(platform::CodeSigner::signBundle(bundle, key).ok());
        return bundle;
    };
    const QString unsignedBundle =
        makeBundle(folder.filePath(QStringLiteral("unsigned/Quill.app")), QStringLiteral("100"));
    // Mode 0644 is an ordinary one, so the content changed after signing is what is wrong here.
    const QString tampered = signedWithMode("tampered", 0644);
    writeFile(tampered + QStringLiteral("/Contents/Resources/notes.txt"), "changed");
    expectRefused("unsigned", unsignedBundle, destination());
    expectRefused("tampered", tampered, destination());
    expectRefused("a file others may write", signedWithMode("writable", 0666), destination());
    expectRefused("a set-id program", signedWithMode("setid", 04755), destination());
    expectRefused("missing", folder.filePath(QStringLiteral("missing/Quill.app")), destination());
    expectRefused("another folder", source, folder.filePath(QStringLiteral("Downloads/Other.app")));
    // The source and the destination are the good ones of the first move test; only the folder
    // check given here differs, and it answers an error for whatever path it gets.
    expectRefused("a folder others may write", source, destination(), [](const QString& path) {
        return platform::Status(ZQUpdateAppReplacer::installError(path));
    });

    // What is at the destination: itself, a link, or a copy that runs is never replaced.
    makeBundle(destination(), QStringLiteral("90"));
    expectRefused("the destination itself", destination(), destination());
    // The link names a good bundle from the right signer, so looking through it would find nothing
    // wrong. expectRefused lists the folder after the link is made and so also checks that the
    // link stays.
    ASSERT_TRUE(QFile::link(source, applicationsFolder() + QStringLiteral("/Link.app")));
    expectRefused("a link", source, applicationsFolder() + QStringLiteral("/Link.app"));
    const QString program = destination() + QStringLiteral("/Contents/MacOS/quill");
    // makeBundle makes no folder for programs, and QFile::copy does not make one, so it has to be
    // there first.
    QDir().mkpath(QFileInfo(program).path());
    // sleep serves as the application's program. QFile::copy takes the permissions along, so the
    // copy can be started, and a process run from this path makes the bundle one in use.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), program));
    // Signed once the program is inside, with the same key and identifier as the source, so that
    // being in use is what stands in the way of replacing it.
    ASSERT_TRUE(platform::CodeSigner::signBundle(destination(), key).ok());
    QProcess running;
    running.start(program, {QStringLiteral("600")});
    // Without this wait the move could look for running copies before the process exists. The 600
    // seconds keep it alive throughout the check.
    ASSERT_TRUE(running.waitForStarted());
    expectRefused("running", source, destination());
    running.kill();
    // kill() only sends the signal; the process must be gone before the next move. That move, with
    // the same arguments, now succeeds, which shows that the running program was the obstacle.
    running.waitForFinished();
    ASSERT_TRUE(move(source, destination()).ok());
}

// A refused update is reported to the installer that ran the helper, with the reason; root opens
// nothing of the bundle named on its command line, which may be anybody's: here its information file
// is a pipe no one writes, which a reader would wait on forever.
TEST(PrivilegedHelper, ARefusedUpdateIsReportedAndItsBundleNotRead)
{
    const QString helper =
        QStringLiteral(QMO_BUILD_DIR "/update-installer/privileged/ZQUpdatePrivilegedHelper");
    QTemporaryDir folder;
    chmod(QFile::encodeName(folder.path()).constData(), 0777); // others may write: refused
    const QString installed = folder.filePath(QStringLiteral("Quill.app"));
    QDir().mkpath(installed + QStringLiteral("/Contents"));
    // A helper that read this file would hang, and the 30 second wait below turns that into a
    // failure.
    ASSERT_EQ(mkfifo(QFile::encodeName(installed + QStringLiteral("/Contents/Info.plist")).constData(), 0644),
              0);
    QProcess process;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
    process.setProcessEnvironment(environment);
    // No update exists at the first path, yet the reason given is the folder's mode, so the folder
    // is judged before a missing update is reported.
    process.start(helper, {folder.filePath(QStringLiteral("cache/Quill.app")), installed});
    ASSERT_TRUE(process.waitForFinished(30000));
    // Status 1 goes with a command line that was accepted and work that was then refused. That is
    // why "ready" comes first here, unlike with status 2.
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray output = process.readAllStandardOutput();
    ASSERT_TRUE(output.startsWith("ready\n")) << output.toStdString();
    // "ready" and its line break are six bytes; the parser gets what follows them.
    const ZQUpdatePrivilegedReport::Parsed report = ZQUpdatePrivilegedReport::parse(output.mid(6));
    ASSERT_TRUE(report.refusal.has_value()) << output.toStdString();
    EXPECT_EQ(*report.refusal, folder.path() + QStringLiteral(" may be written by others than root."));
}

// The move form of the root helper: exactly "--move", two clean absolute paths, a destination bundle.
TEST(PrivilegedHelper, TakesTheMoveOnlyInItsStrictForm)
{
    const QString s = QStringLiteral("/home/u/Downloads/Quill.app"), d = QStringLiteral("/opt/Quill.app");
    const QString move = ZQUpdatePrivilegedMove::Option;
    // Each refused line changes the accepted one in a single way. The option is matched by case,
    // both paths must be absolute, and "..", "//" or a line break is not clean. The destination
    // must end in ".app" with a name before it that does not begin with a dot. The root folder, an
    // empty source, and a source equal to the destination are refused too.
    const struct {
        QStringList arguments;
        bool accepted;
    } cases[] = {
        {{move, s, d}, true},
        {{move, s}, false},
        {{move, s, d, QStringLiteral("--force")}, false},
        {{QStringLiteral("--MOVE"), s, d}, false},
        {{move, QStringLiteral("Downloads/Quill.app"), d}, false},
        {{move, s, QStringLiteral("opt/Quill.app")}, false},
        {{move, s, QStringLiteral("/opt/../etc/Quill.app")}, false},
        {{move, s, QStringLiteral("/opt//Quill.app")}, false},
        {{move, s, QStringLiteral("/opt/Quill")}, false},
        {{move, s, QStringLiteral("/opt/.app")}, false},
        {{move, s, QStringLiteral("/opt/.Quill.app")}, false},
        {{move, s, QStringLiteral("/opt/Qu\nill.app")}, false},
        {{move, QStringLiteral("/"), d}, false},
        {{move, d, d}, false},
        {{move, QString(), d}, false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ZQUpdatePrivilegedMove::parseArguments(item.arguments).has_value(), item.accepted)
            << item.arguments.join(u' ').toStdString();

    // The program refuses each of those, and a well-formed one that pkexec did not start, before it
    // answers "ready" or touches anything.
    const QString helper =
        QStringLiteral(QMO_BUILD_DIR "/update-installer/privileged/ZQUpdatePrivilegedHelper");
    for (const auto& item : cases) {
        for (const char* invokingUser : {"1000", static_cast<const char*>(nullptr), "01000"}) {
            // A refused line with a good invoking user; a good line only with a missing or bad one.
            const bool goodUser = invokingUser && QByteArray(invokingUser) == "1000";
            // An accepted line with a good user would really be carried out on this machine, so it
            // must not be started. That leaves 16 runs: the 14 refused lines with user 1000, and
            // the accepted one with no user and with "01000".
            if (item.accepted == goodUser)
                continue;
            QProcess process;
            QProcessEnvironment environment;
            if (invokingUser)
                environment.insert(QStringLiteral("PKEXEC_UID"), QString::fromLatin1(invokingUser));
            process.setProcessEnvironment(environment);
            process.start(helper, item.arguments);
            ASSERT_TRUE(process.waitForFinished(30000));
            EXPECT_EQ(process.exitCode(), 2) << item.arguments.join(u' ').toStdString();
            EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        }
    }
}

namespace {

// Answers every alert at once and keeps its texts.
struct RecordingPresenter : platform::AlertPresenter {
    QStringList messages;
    QStringList informativeTexts;
    // The completion is called before this returns, so the installer goes on as if a button had
    // been pressed at once. The two lists grow together: entry i of each belongs to the same
    // alert.
    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        messages.append(alert.messageText());
        informativeTexts.append(alert.informativeText());
        completion(1000);
    }
};

// pkexec stands in as a script (no polkit agent runs here); the helper path is whatever it runs.
struct ScriptedPkexecRunner : platform::PrivilegedRunner {
    ScriptedPkexecRunner(const QString& helper, const QString& pkexec)
        : PrivilegedRunner(helper, pkexec)
    {}
    // Answers that root's part can be had, so the installer goes on to the script without regard
    // to what is installed on this machine.
    platform::Status checkAvailable() const override { return {}; }
};

// Root's part done in this process, without rights (its folder check is the test's), answering as the
// helper does.
struct InProcessRunner : platform::PrivilegedRunner {
    InProcessRunner()
        : PrivilegedRunner(QStringLiteral("/fake/helper"))
    {}
    platform::Status checkAvailable() const override { return {}; }
    // Takes the update first and the installed bundle second, like the helper's command line, and
    // builds the same report: log lines, then a refusal line if the swap failed, with status 0 or
    // 1. The output begins with the report itself, without the "ready" line that the program
    // prints ahead of it.
    platform::Result<Finished> run(const QStringList& arguments) override
    {
        QByteArray output;
        const ZQUpdatePrivilegedSwap swap(
            [&output](const QString& text) { output += ZQUpdatePrivilegedReport::logLine(text); },
            [](const QString&) { return platform::Status(); });
        // value() gives an empty string for an argument that is not there, where indexing would
        // end the program.
        const platform::Status installed = swap.install(arguments.value(0), arguments.value(1));
        if (!installed)
            output += ZQUpdatePrivilegedReport::refusalLine(installed.error().localizedFailureReason());
        // Counts refused runs as well, so a test can tell one request from two.
        ++runs;
        return Finished{installed ? 0 : 1, output};
    }
    int runs = 0;
};

} // namespace

// The installer's road into a folder only root may write: its window, log and error alert, with root's
// part asked of the helper.
class InstallerRootRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These variables belong to the whole process, and the tests after this one share it, so
        // they are kept here and put back in TearDown.
        for (const char* name : {"XDG_STATE_HOME", "HOME", "XDG_CONFIG_HOME"})
            savedEnvironment.append({name, qgetenv(name)});
        // Sends the installer's log into the temporary folder, where log() reads it, and away from
        // the user's own state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("state"))));
        // The user's Downloads folder, where an update left uninstalled goes.
        qputenv("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
        // On Linux a user-dirs.dirs file in the configuration folder can name another place for
        // Downloads. With an empty folder here the usual one under HOME applies.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("home/.config"))));
        applications = folder.filePath(QStringLiteral("Applications"));
        installed = makeBundle(applications + QStringLiteral("/Quill.app"), QStringLiteral("100"), &key);
        update = makeBundle(folder.filePath(QStringLiteral("cache/Quill.app")), QStringLiteral("101"), &key);
        archive = folder.filePath(QStringLiteral("cache/Update.tgz"));
        writeFile(archive, "archive");
        // The application has ended already.
        const pid_t ended = fork();
        // The child leaves at once and is waited for below, so its pid has the form the installer
        // asks for but names no process, and there is nothing to wait for.
        if (ended == 0)
            _exit(0);
        waitpid(ended, nullptr, 0);
        applicationPid = ended;
    }
    void TearDown() override
    {
        for (const auto& [name, value] : savedEnvironment)
            qputenv(name, value);
    }

    // Writes the script that takes pkexec's place and answers its path. There is one script per
    // test folder, so a second call replaces the first.
    QString pkexecScript(const char* body) const
    {
        const QString path = folder.filePath(QStringLiteral("pkexec"));
        QFile::remove(path);
        writeFile(path, QByteArray("#!/bin/sh\n") + body + '\n');
        // A file made by QFile is not executable, and the runner has to start this one as a
        // program.
        setMode(path, 0755);
        return path;
    }

    // Runs the installer in this process until it exits, and answers its exit status.
    int runInstaller(const std::shared_ptr<platform::PrivilegedRunner>& runner)
    {
        // Empty means that the installer has not exited yet, which a plain int could not tell from
        // status 0.
        std::optional<int> exitStatus;
        // Each service notes what was asked of it and reports success, so nothing is really
        // relaunched or shown. The exit service only stores the status, where ending the process
        // would take the tests with it.
        AppDelegate::Services services{[](const QString&) { return true; },
                                       runner,
                                       [this](const QString& path) {
                                           relaunched.append(path);
                                           return platform::Status();
                                       },
                                       [this](const QString& path) {
                                           shown.append(path);
                                           return platform::Status();
                                       },
                                       [&exitStatus](int status) { exitStatus = status; },
                                       &presenter};
        // The same five arguments, in the same order, that the parser test checks: program, pid,
        // update, installed bundle, archive.
        AppDelegate delegate({QStringLiteral("ZQUpdateInstaller"), QString::number(applicationPid), update,
                              installed, archive},
                             {{QStringLiteral("HostApplicationName"), QStringLiteral("Quill")}}, services);
        delegate.applicationDidFinishLaunching();
        // The installer's work goes on after applicationDidFinishLaunching returns, so the end is
        // waited for. If it does not come, the test is marked failed and the answer is -1, which
        // matches no status that a test expects.
        EXPECT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
        delegate.applicationWillTerminate();
        return exitStatus.value_or(-1);
    }

    QString log() const
    {
        // The folder is named after the identifier that makeBundle writes into Info.plist. If the
        // file cannot be opened the text is empty, and a check for a line in it simply fails.
        QFile file(folder.filePath(QStringLiteral("state/com.tobrenix.installertest/update.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    QList<std::pair<const char*, QByteArray>> savedEnvironment;
    platform::SigningKey key = generatedKey();
    QString applications, installed, update, archive;
    pid_t applicationPid = 0;
    RecordingPresenter presenter;
    QStringList relaunched;
    QStringList shown;
};

TEST_F(InstallerRootRoadTest, ARefusedInstallShowsTheReasonAndRelaunchesNothing)
{
    const QString helper =
        QStringLiteral(QMO_BUILD_DIR "/update-installer/privileged/ZQUpdatePrivilegedHelper");
    setMode(applications, 0777);
    // The real helper (these tests run as root), refusing a folder others may write.
    EXPECT_EQ(runInstaller(std::make_shared<ScriptedPkexecRunner>(
                  helper, pkexecScript("PKEXEC_UID=65534 exec \"$@\""))),
              1);
    // The sentence is written by the helper in its own process and must come through the report
    // into both the alert and the log.
    const QString reason = applications + QStringLiteral(" may be written by others than root.");
    EXPECT_EQ(presenter.messages, QStringList{QStringLiteral("Could not install the application update.")});
    EXPECT_TRUE(presenter.informativeTexts.value(0).contains(reason))
        << presenter.informativeTexts.value(0).toStdString();
    EXPECT_TRUE(log().contains(reason)) << log().toStdString();
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    // A refused update is never offered for the user to install by hand.
    EXPECT_TRUE(QFileInfo::exists(update));
    // An empty list here separates a refusal from a cancelled prompt, after which the installer
    // does show the new version in Downloads.
    EXPECT_TRUE(shown.isEmpty());
}

// When root's part never begins, the new version waits in Downloads for the user to install.
TEST_F(InstallerRootRoadTest, AnAuthenticationRefusedOrCancelledLeavesTheNewVersionInDownloads)
{
    const QString helper =
        QStringLiteral(QMO_BUILD_DIR "/update-installer/privileged/ZQUpdatePrivilegedHelper");
    // The version is put into the name: "Quill.app" at version 101 becomes "Quill 101.app".
    const QString downloaded = folder.filePath(QStringLiteral("home/Downloads/Quill 101.app"));
    // pkexec ends with 126 when the prompt is dismissed and with 127 when it is not authorised.
    // Both scripts print nothing, so no "ready" comes and the installer knows that root's part
    // never began.
    const struct {
        const char* what;
        const char* pkexec;
    } cases[] = {{"the password prompt is cancelled", "exit 126"}, {"polkit denies", "exit 127"}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Both cases run in one fixture, so what the first recorded has to be cleared, or its
        // alert and paths would be counted again in the second.
        presenter = {};
        relaunched.clear();
        shown.clear();
        // Takes away the bundle that the first case left in Downloads, so that the second finds
        // the name free.
        QDir(folder.filePath(QStringLiteral("home"))).removeRecursively();
        // The first case moved the update out of the cache, as the check near the end of this loop
        // shows, so the second needs a new one.
        if (!QFileInfo::exists(update))
            makeBundle(update, QStringLiteral("101"), &key);
        EXPECT_EQ(runInstaller(std::make_shared<ScriptedPkexecRunner>(helper, pkexecScript(item.pkexec))), 1);
        EXPECT_EQ(presenter.messages,
                  QStringList{QStringLiteral("The new version is ready for you to install.")});
        EXPECT_TRUE(log().contains(QStringLiteral("The authentication was refused or cancelled.")))
            << log().toStdString();
        EXPECT_EQ(platform::Bundle(downloaded).version(), QStringLiteral("101"));
        // The one path shown to the user is the bundle in Downloads, not the cache it came from.
        EXPECT_EQ(shown, QStringList{downloaded});
        EXPECT_FALSE(QFileInfo::exists(update));
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
    }
}

TEST_F(InstallerRootRoadTest, AnInstalledUpdateIsRelaunchedOnceAndCleanedUp)
{
    // Kept in its own type, because runs is not a member of the base class that runInstaller
    // takes.
    auto runner = std::make_shared<InProcessRunner>();
    EXPECT_EQ(runInstaller(runner), 0);
    EXPECT_EQ(runner->runs, 1);
    EXPECT_TRUE(presenter.messages.isEmpty());
    // The relaunch is asked for once, and at the installed path, where version 101 now is; the
    // update's own path in the cache is gone by the end.
    EXPECT_EQ(relaunched, QStringList{installed});
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("101"));
    // The swap's log line travels in the report, and the installer writes it to its log with the
    // helper's name in front, so the two programs' lines can be told apart.
    EXPECT_TRUE(log().contains(QStringLiteral("ZQUpdatePrivilegedHelper: Installed ") + installed))
        << log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(update));
    // The archive holds only the word "archive": by this stage the installer has no need to unpack
    // it, and the test checks just that it is removed.
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(QDir(applications).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Quill.app")});
}
