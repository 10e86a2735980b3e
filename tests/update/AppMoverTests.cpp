/*
 * Tests moving an application bundle into an Applications folder, with the folders redirected into
 * a temporary home and fakes in place of alerts, termination and the administrator's copy. A test
 * builds a mover over a fixture bundle, asks or moves, then reads back files, alerts and counters.
 * The callback gives 1 when there is nothing to ask, 0 when the user declines or the application
 * may not quit, and -1 when the move fails. When the application is told to terminate no answer
 * comes, and the helpers' starting value of 99 remains.
 */
#include "platform/core/DispatchQueue.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/MainQueue.h"
#include "ui/UpdateUiFakes.h"
#include "update/SymlinksAndAliases.h"
#include "update/ZQUpdateAppMover.h"
#include "update/ZQUpdateAuthorizedCopier.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a test can poll for content before the file
// exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already. A failed open leaves only this helper; the calling test carries
// on with the failure recorded. Empty permissions keep those the file was created with.
void write(const QString& path, const QByteArray& content, QFile::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// Records each request and copies nothing, so tests see the chosen paths but find no bundle at the
// destination. A request is recorded even when a failure is set.
struct FakeCopier : ZQUpdateAuthorizedCopier {
    QList<QPair<QString, QString>> copies;
    std::optional<platform::Error> failure;
    bool copiedOnTheMainThread = false;
    platform::Status copy(const QString& source, const QString& destination) override
    {
        // Once true it stays true, so a single call on the main thread is enough to be noticed
        // later.
        copiedOnTheMainThread = copiedOnTheMainThread || platform::DispatchQueue::main().isCurrent();
        copies.append({source, destination});
        if (failure)
            return *failure;
        return {};
    }
};

// A temporary home with its own Applications, Downloads, Desktop and trash, a "system" folder, and a
// bundle of build 100 in Downloads whose relaunch program records its arguments.
class AppMoverTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"home/Applications", "home/Downloads", "home/Desktop", "home/data", "opt"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        // The variable belongs to the whole process, so every test's set-up points it at its own
        // home again.
        qputenv("XDG_DATA_HOME", path("home/data").toUtf8()); // the trash
        defaults = std::make_shared<platform::UserDefaults>(path("defaults.conf"));
        bundle = makeFixtureBundle(path("home/Downloads"), "100");
    }

    QString path(const QString& relative) const { return home.filePath(relative); }

    // The build number goes both into the bundle's information, which the mover reads, and into
    // Contents/Resources/build, which lets a test tell which copy lies at a path.
    QString makeFixtureBundle(const QString& folder, const QString& build)
    {
        const QString made = makeBundle(folder, "Quillmote Orvanta.app", bundleInfo(build, "1.0"));
        EXPECT_TRUE(QDir().mkpath(made + "/Contents/Frameworks/Resources"));
        EXPECT_TRUE(QDir().mkpath(made + "/Contents/Resources"));
        write(made + "/Contents/MacOS/quillmote-orvanta", "#!/bin/sh\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Four steps up from Contents/Frameworks/Resources lead through Frameworks, Contents and
        // the bundle to the folder that holds it. A bundle in home/Applications therefore writes
        // home/Applications/relaunched, which shows which copy was started as well as its
        // arguments.
        write(made + "/Contents/Frameworks/Resources/ZQUpdateLauncher",
              "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$3\" > \"$(dirname "
              "\"$0\")/../../../../relaunched\"\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(made + "/Contents/Resources/build", build.toUtf8());
        return made;
    }

    // Each call makes a new mover, so what one question leaves behind for the next travels through
    // the shared defaults. The services point at members of the fixture, which must outlive the
    // mover. The mount table is not set here.
    std::shared_ptr<ZQUpdateAppMover> mover(const QString& bundlePath)
    {
        ZQUpdateAppMover::Services services;
        services.alerts = &alerts;
        services.termination = &termination;
        services.copier = &copier;
        services.defaults = defaults;
        services.places.userApplications = path("home/Applications");
        services.places.systemApplications = path("opt");
        services.places.downloads = {path("home/Downloads")};
        services.places.desktop = path("home/Desktop");
        return ZQUpdateAppMover::create(platform::Bundle(bundlePath), services);
    }
    std::shared_ptr<ZQUpdateAppMover> mover() { return mover(bundle); }

    int ask(const QString& bundlePath)
    {
        // The callback writes to a local variable, so this suits only calls that answer before
        // they return. 99 is none of the real answers and means that none came.
        int result = 99;
        mover(bundlePath)->moveToApplicationsFolderIfNecessary([&](int answer) { result = answer; });
        return result;
    }
    int moveNow(const std::shared_ptr<ZQUpdateAppMover>& used)
    {
        int result = 99;
        used->moveToApplicationsFolderWithoutAsking([&](int answer) { result = answer; });
        return result;
    }
    // A move that may end later: waits for its answer or the application's end.
    int moveNowAndWait(const std::shared_ptr<ZQUpdateAppMover>& used)
    {
        // The callback shares ownership of the result, because it may still be held or run after
        // this function has returned.
        auto result = std::make_shared<int>(99);
        // Terminations from an earlier move in the same test must not end this wait.
        const int before = termination.terminated;
        used->moveToApplicationsFolderWithoutAsking([result](int answer) { *result = answer; });
        EXPECT_TRUE(waitUntil([&] { return *result != 99 || termination.terminated > before; }));
        return *result;
    }
    // Puts one application into the user's Applications folder, without which that folder is not
    // chosen as the destination.
    void holdAnApplication() { ASSERT_TRUE(QDir().mkpath(path("home/Applications/Other.app"))); }

    QTemporaryDir home;
    std::shared_ptr<platform::UserDefaults> defaults;
    QString bundle;
    FakeAlertPresenter alerts;
    FakeTermination termination;
    FakeCopier copier;
};

TEST(AppMoverPlaces, PathsAreComparedByComponents)
{
    // The second case shows why a plain prefix test is not enough: "/opt2/App.app" starts with
    // "/opt", but its first component is opt2. A closing slash on the folder changes nothing, a
    // folder counts as inside itself, and an empty folder contains nothing.
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    for (const Case& c : {Case{"/opt/App.app", "/opt", true}, Case{"/opt2/App.app", "/opt", false},
                          Case{"/home/u/ApplicationsOld/App.app", "/home/u/Applications", false},
                          Case{"/home/u/Applications/A/App.app", "/home/u/Applications/", true},
                          Case{"/opt", "/opt", true}, Case{"/op", "/opt", false}, Case{"/x", "", false}})
        EXPECT_EQ(ZQUpdateAppMover::isPathInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST_F(AppMoverTest, WhereTheApplicationIs)
{
    EXPECT_TRUE(mover()->isInDownloadsFolder());
    EXPECT_FALSE(mover()->isInApplicationsFolder());
    const QString desktop = makeFixtureBundle(path("home/Desktop"), "100");
    EXPECT_TRUE(mover(desktop)->isInDesktopFolder());
    EXPECT_FALSE(mover(desktop)->isInDownloadsFolder());
    ASSERT_TRUE(QDir().mkpath(path("optional")));
    const QString lookalike = makeFixtureBundle(path("optional"), "100"); // beside /opt, not in it
    EXPECT_FALSE(mover(lookalike)->isInApplicationsFolder());
    // This folder is none of the configured places: a parent named Applications anywhere in the
    // path is enough.
    ASSERT_TRUE(QDir().mkpath(path("x/Applications/y")));
    EXPECT_TRUE(mover(makeFixtureBundle(path("x/Applications/y"), "100"))->isInApplicationsFolder());
}

TEST_F(AppMoverTest, AskingTable)
{
    // In an Applications folder: nothing is asked.
    EXPECT_EQ(ask(makeFixtureBundle(path("opt"), "100")), 1);
    EXPECT_TRUE(alerts.shown.isEmpty());

    // Declined: not asked again about this folder.
    alerts.reply = 1001;
    EXPECT_EQ(ask(bundle), 0);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText(), "Quillmote Orvanta is not in the Applications folder.");
    EXPECT_TRUE(
        alerts.shown[0].informativeText().startsWith("Rather than having Quillmote Orvanta clutter up your "
                                                     "downloads folder, would you like to move it into "
                                                     "your Applications folder right now?"));
    EXPECT_TRUE(alerts.shown[0].showsSuppressionButton());
    // The refusal stored the bundle's parent folder, so the second question gets 1 with no new
    // alert.
    EXPECT_EQ(ask(bundle), 1);
    EXPECT_EQ(alerts.shown.size(), 1);

    // Suppressed for build 100 from another folder; a new build asks again.
    const QString desktop = makeFixtureBundle(path("home/Desktop"), "100");
    alerts.suppress = true;
    EXPECT_EQ(ask(desktop), 0);
    EXPECT_EQ(defaults->string(ZQUpdateAppMover::AlertSuppressionKey), "100");
    // Without this the stored parent folder alone would silence the next question, and the
    // suppression by build would go untested.
    defaults->removeValue(ZQUpdateAppMover::PreviousParentDirectoryKey);
    EXPECT_EQ(ask(desktop), 1);
    EXPECT_EQ(alerts.shown.size(), 2);
    // Clears the path so that build 101 can take the same place. Only the build differs from the
    // silent question before it, since that one did not store the folder again.
    ASSERT_TRUE(QDir(desktop).removeRecursively());
    EXPECT_EQ(ask(makeFixtureBundle(path("home/Desktop"), "101")), 0);
    EXPECT_EQ(alerts.shown.size(), 3);
}

// The destination depends on what the user's folder holds, so the same questions are put before
// and after an application is added to it.
TEST_F(AppMoverTest, DestinationRules)
{
    // An empty user folder does not count: the system folder, as administrator.
    EXPECT_FALSE(mover()->isInstallingToUserFolder());
    EXPECT_EQ(mover()->destinationPath(), path("opt/Quillmote Orvanta.app"));
    // The test's user could write to this folder, so the answer follows from the system folder
    // being chosen and not from its permissions.
    EXPECT_TRUE(mover()->needsAuthorization());
    // Declining keeps the bundle in place for the second half of the test.
    alerts.reply = 1001;
    ask(bundle);
    EXPECT_TRUE(alerts.shown[0].informativeText().endsWith(
        "Applications folder right now? Note that this will require an administrator password."));

    holdAnApplication();
    EXPECT_TRUE(mover()->isInstallingToUserFolder());
    EXPECT_EQ(mover()->destinationPath(), path("home/Applications/Quillmote Orvanta.app"));
    EXPECT_FALSE(mover()->needsAuthorization());
}

TEST_F(AppMoverTest, MovesIntoTheUserFolderRelaunchesThereAndTrashesTheOldCopy)
{
    holdAnApplication();
    const QString destination = path("home/Applications/Quillmote Orvanta.app");
    ASSERT_TRUE(QDir().mkpath(destination + "/Contents/Resources")); // an older copy is replaced
    write(destination + "/Contents/Resources/build", "90");
    // Write permission for others is added here so that the check after the move can show that the
    // copy drops it.
    ASSERT_TRUE(
        QFile::setPermissions(bundle + "/Contents/Resources/build",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther | QFile::ReadOther));

    // 04755 is the set-user-ID bit, 04000, on top of 0755.
    ASSERT_EQ(chmod(QFile::encodeName(bundle + "/Contents/MacOS/quillmote-orvanta").constData(), 04755), 0);

    EXPECT_EQ(moveNow(mover()), 99); // no answer: the application ends
    EXPECT_EQ(termination.asked, 1);
    EXPECT_EQ(termination.terminated, 1);
    EXPECT_EQ(readAll(destination + "/Contents/Resources/build"), "100");
    EXPECT_TRUE(QFileInfo(destination + "/Contents/MacOS/quillmote-orvanta").isExecutable());
    EXPECT_FALSE(QFileInfo(destination + "/Contents/Resources/build").permissions() & QFile::WriteOther);
    struct stat executable {};
    ASSERT_EQ(
        stat(QFile::encodeName(destination + "/Contents/MacOS/quillmote-orvanta").constData(), &executable),
        0);
    // The mask 07777 keeps the set-id and sticky bits besides the ordinary permissions, so a
    // surviving bit would show as 04755 and fail.
    EXPECT_EQ(executable.st_mode & 07777, 0755u); // no set-id bit survives the copy
    EXPECT_FALSE(QFileInfo::exists(bundle));
    QStringList trashedBuilds; // the replaced copy and the old one, both where the user can get them back
    const QDir trash(path("home/data/Trash/files"));
    // Two bundles of the same name cannot share one name in the trash, so they are recognised by
    // their build file and not by entry name.
    for (const QString& entry : trash.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        trashedBuilds.append(readAll(trash.filePath(entry + "/Contents/Resources/build")));
    trashedBuilds.sort();
    // The sort compares text, so "100" comes before "90".
    EXPECT_EQ(trashedBuilds, (QStringList{"100", "90"}));
    // Hidden entries are listed too, because a leftover work folder may begin with a dot.
    EXPECT_TRUE(QDir(path("home/Applications"))
                    .entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)
                    .filter(".moving")
                    .isEmpty());
    const QString relaunched = path("home/Applications/relaunched");
    // The script runs in its own process and the shell creates the file before printf fills it, so
    // the wait is for content and not for existence.
    ASSERT_TRUE(waitUntil([&] { return !readAll(relaunched).isEmpty(); }));
    // The launcher receives the pid of the process that is about to end, the new bundle's path and
    // an empty third argument, hence the closing bar.
    EXPECT_EQ(readAll(relaunched), QString("%1|%2|").arg(getpid()).arg(destination).toUtf8());
}

// Permission to quit has to be settled before any file is touched: after a refusal the destination
// does not exist and the source is still there.
TEST_F(AppMoverTest, NothingMovesWhenTheApplicationMayNotQuit)
{
    holdAnApplication();
    termination.mayTerminate = false;
    EXPECT_EQ(moveNow(mover()), 0);
    EXPECT_FALSE(QFileInfo::exists(path("home/Applications/Quillmote Orvanta.app")));
    EXPECT_TRUE(QFileInfo::exists(bundle));
    EXPECT_EQ(termination.terminated, 0);
}

// The failure comes from inside the source bundle, with an older copy already in place. That copy
// must keep build 90, the source must stay, and no work folder may remain beside them.
TEST_F(AppMoverTest, AFailedCopyLeavesTheDestinationAsItWas)
{
    holdAnApplication();
    const QString destination = path("home/Applications/Quillmote Orvanta.app");
    ASSERT_TRUE(QDir().mkpath(destination + "/Contents/Resources"));
    write(destination + "/Contents/Resources/build", "90");
    // A named pipe cannot be copied, not even by root.
    ASSERT_EQ(mkfifo(QFile::encodeName(bundle + "/Contents/Resources/pipe").constData(), 0600), 0);
    EXPECT_EQ(moveNow(mover()), -1);
    EXPECT_EQ(alerts.messages(), QStringList{"Could not move to Applications folder."});
    EXPECT_EQ(readAll(destination + "/Contents/Resources/build"), "90");
    EXPECT_TRUE(QFileInfo::exists(bundle));
    EXPECT_EQ(termination.terminated, 0);
    EXPECT_TRUE(QDir(path("home/Applications"))
                    .entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)
                    .filter(".moving")
                    .isEmpty());
}

// Source and destination are the same path here. Replacing it would take away the bundle in use,
// so the move must fail with everything left in place.
TEST_F(AppMoverTest, TheRunningBundleItselfIsNeverReplaced)
{
    holdAnApplication();
    const QString installed = makeFixtureBundle(path("home/Applications"), "100");
    EXPECT_EQ(moveNow(mover(installed)), -1);
    EXPECT_EQ(readAll(installed + "/Contents/Resources/build"), "100");
    EXPECT_EQ(termination.terminated, 0);
}

TEST_F(AppMoverTest, ARunningCopyAtTheDestinationIsKeptAndThisCopyQuits)
{
    holdAnApplication();
    const QString destination = makeFixtureBundle(path("home/Applications"), "90");
    // A real binary is needed: a running script has its interpreter as its executable, which lies
    // outside the bundle. The name differs from the bundle's main program, so a helper running
    // from the destination also counts as a running copy.
    const QString sleeper = destination + "/Contents/MacOS/helper";
    ASSERT_TRUE(QFile::copy("/bin/sleep", sleeper));
    ASSERT_TRUE(QFile::setPermissions(sleeper, QFile::ReadOwner | QFile::ExeOwner));
    platform::Process running(sleeper, {"60"});
    ASSERT_TRUE(running.launch().ok());

    // 99 stands for termination here too, although nothing was moved: this copy gives way to the
    // one already running.
    EXPECT_EQ(moveNow(mover()), 99);
    running.terminate();
    EXPECT_EQ(alerts.messages(),
              QStringList{"A copy of Quillmote Orvanta in the Applications folder is already running."});
    EXPECT_EQ(readAll(destination + "/Contents/Resources/build"), "90");
    EXPECT_TRUE(QFileInfo::exists(bundle));
    EXPECT_EQ(termination.terminated, 1);
}

// The administrator's copy (the password prompt, root's copy) runs off the main thread, whose windows
// keep painting.
TEST_F(AppMoverTest, TheSystemFolderGoesThroughTheAdministratorCopierOffTheMainThread)
{
    // The user's folder is empty in this test, which sends the move to the system folder and so to
    // the copier. The answer may come later, hence the waiting helper.
    EXPECT_EQ(moveNowAndWait(mover()), 99);
    EXPECT_FALSE(copier.copiedOnTheMainThread);
    ASSERT_EQ(copier.copies.size(), 1);
    EXPECT_EQ(copier.copies[0].first, bundle);
    EXPECT_EQ(copier.copies[0].second, path("opt/Quillmote Orvanta.app"));
    EXPECT_EQ(termination.terminated, 1);

    copier.failure = platform::Error("ZQUpdater", 0, {{platform::LocalizedDescriptionKey, "Cancelled."}});
    // Set back so that the last check counts only the failed attempt.
    termination.terminated = 0;
    // A fresh bundle keeps the check that the source survives independent of what the first move
    // did with the one in Downloads.
    const QString again = makeFixtureBundle(path("home/Desktop"), "100");
    EXPECT_EQ(moveNowAndWait(mover(again)), -1);
    EXPECT_TRUE(QFileInfo::exists(again));
    EXPECT_EQ(termination.terminated, 0);
}

TEST_F(AppMoverTest, ALoopMountedImageIsTheDiskImage)
{
    ASSERT_TRUE(QDir().mkpath(path("media/Quillmote Disk")));
    const QString onImage = makeFixtureBundle(path("media/Quillmote Disk"), "100");
    const QString volume = path("media/Quillmote Disk");
    QString escaped = volume;
    // The mount table writes a space as its octal code \040, so the mover has to turn it back
    // before comparing paths.
    escaped.replace(" ", "\\040");
    // Both mount points contain the bundle's path, the root and the image's volume; the deeper one
    // must win. Its source, /dev/loop3, leads to the folder loop3 below.
    write(path("mountinfo"), QString("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                     "90 22 7:3 / %1 ro,nosuid,nodev shared:50 - iso9660 /dev/loop3 ro\n")
                                 .arg(escaped)
                                 .toUtf8());
    ASSERT_TRUE(QDir().mkpath(path("sys/loop3/loop")));
    // The file ends in a newline, as the kernel's own does, and the expected image path has none,
    // so it must be trimmed.
    write(path("sys/loop3/loop/backing_file"), path("home/Downloads/Quillmote Orvanta.img\n").toUtf8());

    // Built by hand because this test needs its own mount table and block device folder, which the
    // fixture's helper does not set.
    ZQUpdateAppMover::Services services;
    services.alerts = &alerts;
    services.termination = &termination;
    services.copier = &copier;
    services.defaults = defaults;
    services.places.systemApplications = path("opt");
    services.places.mountInfo = path("mountinfo");
    services.places.blockDevices = path("sys");
    const auto onDisk = ZQUpdateAppMover::create(platform::Bundle(onImage), services);
    EXPECT_EQ(onDisk->diskImageVolumePath(), volume);
    EXPECT_EQ(onDisk->diskImageFileForVolumePath(volume), path("home/Downloads/Quillmote Orvanta.img"));
    EXPECT_EQ(ZQUpdateAppMover::mountPointOfPath(onImage, path("mountinfo")), volume);
    alerts.reply = 1001;
    onDisk->moveToApplicationsFolderIfNecessary([](int) {});
    // The alert text below names only the image's file name, not the path from the backing file.
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(alerts.shown[0].informativeText().startsWith(
        "Quillmote Orvanta is running from inside of the disk image. You should move Quillmote Orvanta into "
        "your "
        "Applications folder and then delete the disk image file (Quillmote Orvanta.img)."));
    EXPECT_FALSE(mover()->isInDiskImage()); // the real mount table: the fixture lies on no loop device
}

TEST(SymlinksAndAliases, ResolvesEveryComponentAndGivesUpOnCycles)
{
    QTemporaryDir folder;
    // The temporary folder may itself lie behind a symbolic link. Without its canonical path the
    // expected results could differ from fully resolved ones.
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/real/Applications"));
    // A relative target counts from the folder that holds the link, so root/link/Applications
    // becomes root/real/Applications.
    ASSERT_TRUE(QFile::link("real", root + "/link")); // relative target
    // The first link is made before its target exists, which a symbolic link allows; the second
    // closes the circle.
    ASSERT_TRUE(QFile::link(root + "/loop-b", root + "/loop-a"));
    ASSERT_TRUE(QFile::link(root + "/loop-a", root + "/loop-b"));
    EXPECT_EQ(SymlinksAndAliases::stringByResolvingSymlinksAndAliases(root + "/link/Applications"),
              root + "/real/Applications");
    EXPECT_EQ(SymlinksAndAliases::stringByResolvingSymlinksAndAliases(root + "/loop-a/x"), std::nullopt);
    EXPECT_EQ(SymlinksAndAliases::stringByResolvingSymlinksAndAliases("relative/path"), std::nullopt);
    // For a path that is no link the conditional form gives no value, while the plain form below
    // returns the path unchanged.
    EXPECT_EQ(SymlinksAndAliases::stringByConditionallyResolvingSymlink(root + "/real"), std::nullopt);
    EXPECT_EQ(SymlinksAndAliases::stringByResolvingSymlink(root + "/real"), root + "/real");
}

} // namespace
