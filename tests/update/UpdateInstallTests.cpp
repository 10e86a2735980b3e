/*
 * Takes updates through download, checking, unpacking and hand-over to the installer, inside a
 * throwaway home folder. The fixture makes a signed application of build 100, serves archives from
 * a local HTTPS server and joins ZQUpdate to a real ZQUpdateInstallerClient whose termination
 * handler only sets a flag. Its download and install helpers turn the callbacks into plain return
 * values by waiting. The tests then look at the error, the flag and the files on disk, and the
 * last one runs the whole way to the relaunched new version.
 */
#include "platform/core/Bundle.h"
#include "platform/core/Process.h"
#include "platform/net/UrlError.h"
#include "platform/security/CodeSignature.h"
#include "platform/security/PrivilegedRunner.h"
#include "platform/ui/AlertPresenter.h"
#include "tests/support/MainQueue.h"
#include "tests/update/UpdateFixtures.h"
#include "tests/update/UpdateTestEnvironment.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdater.h"
#include "update/feed/ZQUpdate.h"
#include "update/install/ZQUpdateInstallerClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace updatetest;
using platform::Error;

namespace {

// Answers every alert with its first button at once and remembers what it showed.
struct AnsweringPresenter : platform::AlertPresenter {
    QStringList messages;
    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        messages.append(alert.messageText());
        completion(1000);
    }
};

// Claims that rights are available and records launch and run in the same list, so an empty list
// shows that neither was called.
struct FakeRunner : platform::PrivilegedRunner {
    FakeRunner()
        : PrivilegedRunner(QStringLiteral("/fake/helper"))
    {}
    platform::Status checkAvailable() const override { return {}; }
    platform::Status launch(const QStringList& arguments) override
    {
        launches.append(arguments);
        return {};
    }
    platform::Result<Finished> run(const QStringList& arguments) override
    {
        launches.append(arguments);
        return Finished{};
    }
    QList<QStringList> launches;
};

// Each call makes a new key, so two calls give two different signers, on which the refusals for a
// wrong signer depend.
platform::SigningKey generatedKey()
{
    platform::Result<platform::SigningKey> key = platform::SigningKey::generate();
    EXPECT_TRUE(key.ok());
    return std::move(key).value();
}

// A file that is missing or cannot be read gives empty bytes, which lets a test poll for a file
// that another process has yet to write.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A private home (cache, data, config, state and Downloads inside it) with an "Applications" folder that
// holds the installed application, build 100, signed with a key made for the test.
class UpdateInstallTest : public UpdateServerTest {
protected:
    // The order matters: the variables come first, then the installed bundle, then the host that
    // is built from it, and last the cache folder, which has to be found inside the private home.
    void SetUp() override
    {
        UpdateServerTest::SetUp();
        home = homeFolder.path();
        // HOME is the temporary folder itself and the others lie below it, so XDG_CACHE_HOME
        // becomes "<home>/.cache". This keeps caches, logs and trash out of the real user's
        // folders.
        for (const auto& [name, folder] : {std::pair{"HOME", ""},
                                           {"XDG_CACHE_HOME", "/.cache"},
                                           {"XDG_DATA_HOME", "/.local/share"},
                                           {"XDG_CONFIG_HOME", "/.config"},
                                           {"XDG_STATE_HOME", "/.local/state"}}) {
            QDir().mkpath(home + QString::fromLatin1(folder));
            qputenv(name, QFile::encodeName(home + QString::fromLatin1(folder)));
        }
        applications = home + QStringLiteral("/Applications");
        QDir().mkpath(applications);
        installed = makeBundle(applications, QStringLiteral("100"), &key);
        host = std::make_shared<ZQUpdateHost>(platform::Bundle(installed));
        const platform::Result<QString> folder = ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath();
        ASSERT_TRUE(folder.ok());
        cache = *folder;
        // Quitting for real would end the test program, so the request is only noted; install
        // waits on this flag.
        client.setTerminationHandler([this] { terminated = true; });
        // The build's own resources are used, from which the client takes the installer that the
        // end-to-end test runs.
        client.setResourcePath(QStringLiteral(QMO_BUILD_DIR "/lib/Resources"));
    }

    // An update of the host served at /<archive name>.
    std::shared_ptr<ZQUpdate> servedUpdate(const QString& archiveName, const QByteArray& body,
                                           const QString& version, int status = 200)
    {
        // The handler holds copies, because requests arrive after this function has returned.
        server.setHandler([archiveName, body, status](const qmotest::HttpsTestServer::Request& request)
                              -> std::optional<qmotest::HttpsTestServer::Reply> {
            // Only the exact archive path is served, so an update that asked for a wrong address
            // would see a 404.
            if (request.target != '/' + archiveName.toUtf8())
                return qmotest::HttpsTestServer::Reply{404, "text/html", "<html>Not Found</html>", {}};
            return qmotest::HttpsTestServer::Reply{status, "application/octet-stream", body, {}};
        });
        auto update = std::make_shared<ZQUpdate>();
        update->setVersion(version);
        // This matches the short version makeBundle writes: build 101 is shown as 1.0.101.
        update->setDisplayVersion(QStringLiteral("1.0.") + version);
        update->setFileURL(server.url(QLatin1Char('/') + archiveName));
        update->setHost(host);
        // The client and the presenter belong to the fixture and are passed as plain pointers, so
        // the update must not outlive the test.
        update->setInstallerClient(&client);
        update->setAlertPresenter(&presenter);
        return update;
    }

    // Starts the download and waits for its callback. An empty result stands for success, which is
    // why a separate flag tells that the callback has come.
    std::optional<Error> download(ZQUpdate& update)
    {
        bool done = false;
        std::optional<Error> result;
        update.downloadWithProgress({}, [&](const std::optional<Error>& error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    // Waits for the callback or for the request to quit, whichever comes first, since a successful
    // hand-over ends in quitting. An empty result therefore means no error so far, and tests look
    // at terminated to tell the two apart.
    std::optional<Error> install(ZQUpdate& update)
    {
        bool done = false;
        std::optional<Error> result;
        update.installWithErrorHandler([&](const std::optional<Error>& error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done || terminated; }));
        return result;
    }

    // An archive of a bundle made in a folder of its own.
    QByteArray archiveOf(const QString& name, const QString& version, const platform::SigningKey* signer,
                         const std::function<void(const QString& bundle)>& change = {})
    {
        // The folder is named after version and archive, such as "101Update.zip", so bundles of
        // different cases do not mix.
        const QString folder = work.path() + QStringLiteral("/") + version + name;
        QDir().mkpath(folder);
        const QString bundle = makeBundle(folder, version, signer);
        // The change is made after signing and before packing, so the archive carries a bundle
        // that no longer fits its signature.
        if (change)
            change(bundle);
        const QString archive = folder + u'/' + name;
        writeArchive(archive, entriesOf(bundle));
        return readAll(archive);
    }

    // Lists the private home without the cache. Paths from treeOf are relative to home, so the
    // cache path is made relative too before the prefixes are compared.
    QStringList treeOutsideCache() const
    {
        QStringList tree = treeOf(home);
        const QString relativeCache = QDir(home).relativeFilePath(cache);
        tree.erase(std::remove_if(tree.begin(), tree.end(),
                                  [&](const QString& path) { return path.startsWith(relativeCache); }),
                   tree.end());
        return tree;
    }

    QTemporaryDir homeFolder;
    QTemporaryDir work;
    QString home, applications, installed, cache;
    // Made anew for each test and ready before SetUp, which signs the installed application with
    // it.
    platform::SigningKey key = generatedKey();
    std::shared_ptr<ZQUpdateHost> host;
    ZQUpdateInstallerClient client;
    AnsweringPresenter presenter;
    // Set by the termination handler and read by install; nothing sets it back within a test.
    bool terminated = false;
};

TEST_F(UpdateInstallTest, DownloadNamesTheArchiveAfterTheBuildAndReusesAnEarlierOne)
{
    const QByteArray body = archiveOf(QStringLiteral("Update.zip"), QStringLiteral("101"), &key);
    std::shared_ptr<ZQUpdate> update =
        servedUpdate(QStringLiteral("Update.zip.txt"), body, QStringLiteral("77"));
    // The archive holds build 101 but is announced as 77, and the download still succeeds: the
    // content is first checked on installing.
    EXPECT_FALSE(download(*update).has_value());
    EXPECT_TRUE(update->isDownloaded());
    EXPECT_EQ(update->downloadProgress(), 1.0);
    // The trailing ".txt" is dropped and the build goes before the real ending, so
    // "Update.zip.txt" for 77 is kept as "Update - 77.zip".
    EXPECT_EQ(update->downloadPath(), cache + QStringLiteral("/Update - 77.zip"));
    EXPECT_EQ(readAll(*update->downloadPath()), body);

    // A new object for the same build takes the file already there.
    std::shared_ptr<ZQUpdate> again =
        servedUpdate(QStringLiteral("Update.zip.txt"), body, QStringLiteral("77"));
    EXPECT_FALSE(download(*again).has_value());
    EXPECT_TRUE(again->isDownloaded());
    EXPECT_EQ(again->downloadPath(), update->downloadPath());
}

TEST_F(UpdateInstallTest, FileNamesFromTheServerStayPlainNamesInTheCache)
{
    // Folder parts and leading dots go, so "../../evil.zip" is kept as "evil". In the version
    // "../../1" each slash turns into an underscore and the leading dots go too, which leaves
    // "_.._1". An empty name becomes "Update" without an ending. Only ".tar.gz" counts as a double
    // ending here; with ".tar.bz2" the build lands before ".bz2".
    const struct {
        QString suggested, version, expected;
    } cases[] = {
        {QStringLiteral("App.zip"), QStringLiteral("1234"), QStringLiteral("App - 1234.zip")},
        {QStringLiteral("Update.zip.txt"), QStringLiteral("77"), QStringLiteral("Update - 77.zip")},
        {QStringLiteral("../../evil.zip"), QStringLiteral("5"), QStringLiteral("evil - 5.zip")},
        {QStringLiteral(".hidden.zip"), QStringLiteral("5"), QStringLiteral("hidden - 5.zip")},
        {QStringLiteral("App.zip"), QStringLiteral("../../1"), QStringLiteral("App - _.._1.zip")},
        {QString(), QStringLiteral("5"), QStringLiteral("Update - 5")},
        {QStringLiteral("App.tar.gz"), QStringLiteral("5"), QStringLiteral("App - 5.tar.gz")},
        {QStringLiteral("App.tar.bz2"), QStringLiteral("5"), QStringLiteral("App.tar - 5.bz2")},
    };
    for (const auto& item : cases) {
        const QString name = ZQUpdate::downloadFileName(item.suggested, item.version);
        EXPECT_EQ(name, item.expected) << item.suggested.toStdString();
        // A slash would make the name reach into another folder when it is joined to the cache
        // path.
        EXPECT_FALSE(name.contains(u'/'));
    }
}

TEST_F(UpdateInstallTest, ANotFoundPageFailsTheDownloadAndLeavesNoFile)
{
    std::shared_ptr<ZQUpdate> update =
        servedUpdate(QStringLiteral("Update.zip"), "<html>gone</html>", QStringLiteral("101"), 404);
    // The server sends a body along with the 404, so this also shows that an error page is not
    // kept as if it were the archive.
    const std::optional<Error> error = download(*update);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), platform::URLErrorDomain);
    EXPECT_EQ(error->code(), platform::UrlError::FileDoesNotExist);
    // The domain and code still tell the network cause, while the description is the updater's own
    // wording for the user.
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The update could not be downloaded."));
    EXPECT_FALSE(update->isDownloaded());
    EXPECT_FALSE(update->downloadPath().has_value());
    // The cache must hold no partial file, as a later download of the same build would take a file
    // it finds there.
    EXPECT_TRUE(treeOf(cache).isEmpty()) << treeOf(cache).join(u' ').toStdString();
}

TEST_F(UpdateInstallTest, AnUntrustedServerGivesTheCertificateExplanation)
{
    // This configures the shared client, so it must happen before the download starts. With it the
    // test server's certificate is no longer accepted.
    platform::HttpClient::shared().setConfiguration({{}, true});
    std::shared_ptr<ZQUpdate> update =
        servedUpdate(QStringLiteral("Update.zip"), "archive", QStringLiteral("101"));
    const std::optional<Error> error = download(*update);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), platform::UrlError::ServerCertificateUntrusted);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The update could not be downloaded."));
    EXPECT_TRUE(error->localizedRecoverySuggestion().startsWith(
        QStringLiteral("The certificate for the server is invalid")));
    EXPECT_TRUE(treeOf(cache).isEmpty());
}

// Each refused update ends in the install callback with an error; nothing is handed to the installer and
// nothing is written outside the cache folder.
TEST_F(UpdateInstallTest, RefusedUpdatesTouchNothingOutsideTheCache)
{
    // A proper key from a different signer: the bundle's signature is valid, but it does not match
    // that of the installed application.
    platform::SigningKey otherKey = generatedKey();
    // Appending to a signed resource leaves the bundle readable and breaks only its signature.
    const auto tamper = [](const QString& bundle) {
        QFile notes(bundle + QStringLiteral("/Contents/Resources/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::Append));
        notes.write(" and something else");
    };
    // Shared by the cases in which the archive itself is in order and only the announced version,
    // the limits or the file ending cause the refusal.
    const QByteArray good = archiveOf(QStringLiteral("Good.zip"), QStringLiteral("101"), &key);
    QList<ArchiveEntry> goodEntries;
    {
        const QString folder = work.path() + QStringLiteral("/entries");
        // These entries are the base for the altered archives. Since the bundle in them is signed
        // with the right key, a refusal has to come from what a case adds or changes.
        goodEntries = entriesOf(makeBundle(folder, QStringLiteral("101"), &key));
    }
    // The name given here decides the format written, so its ending has to agree with the name
    // under which the case is served.
    const auto archiveWith = [&](const QString& name, QList<ArchiveEntry> entries) {
        const QString path = work.path() + u'/' + name;
        writeArchive(path, entries);
        return readAll(path);
    };
    // Links that each climb one step from a folder the one before names ("c1" -> ".", "c2" -> "c1/..",
    // ...), with Info.plist at the end of the chain: each target stays inside as text.
    const auto chainedInfo = [&](const QByteArray& rest) {
        // The real Info.plist is left out, because the link added at the end takes its path.
        const QString contents = QStringLiteral("Quill Test.app/Contents/");
        QList<ArchiveEntry> entries;
        for (const ArchiveEntry& entry : goodEntries)
            if (entry.path != contents + QStringLiteral("Info.plist"))
                entries.append(entry);
        entries.append({contents + QStringLiteral("c1"), ArchiveEntry::Symlink, ".", 0777});
        // c1 is Contents itself, c2 the bundle and c3 the folder around it, so c64 lies 63 steps
        // above Contents. That is more than enough to arrive at the root, where further steps up
        // stay put.
        for (int step = 2; step <= 64; ++step)
            entries.append({contents + QStringLiteral("c%1").arg(step), ArchiveEntry::Symlink,
                            QByteArray("c") + QByteArray::number(step - 1) + "/..", 0777});
        // The rest has no leading slash, as it continues from the root that c64 reaches:
        // "dev/zero" ends up as /dev/zero. Reading the property list would then not end.
        entries.append({contents + QStringLiteral("Info.plist"), ArchiveEntry::Symlink, "c64/" + rest, 0777});
        return entries;
    };
    // One link passes through another without any "..".
    const QList<ArchiveEntry> throughLink =
        goodEntries +
        QList<ArchiveEntry>{
            {QStringLiteral("Quill Test.app/Contents/a"), ArchiveEntry::Symlink, "Resources", 0777},
            {QStringLiteral("Quill Test.app/Contents/b"), ArchiveEntry::Symlink, "a/notes.txt", 0777}};
    // The announced version equals the bundle's build in every case but the one about a different
    // version, so that each refusal has a single cause. Empty limits mean the defaults, and
    // reasonPart is a piece of the expected failure reason.
    const struct {
        const char* what;
        QString archiveName;
        QByteArray body;
        QString announcedVersion;
        // The first number limits the unpacked bytes and the second the entries. With 200 bytes
        // the property list alone is too large, and with 3 entries the bundle's own folders and
        // files are already too many.
        ZQUpdateUnarchiver::Limits limits;
        QString reasonPart;
    } cases[] = {
        {"wrong signer",
         QStringLiteral("U.zip"),
         archiveOf(QStringLiteral("U.zip"), QStringLiteral("101"), &otherKey),
         QStringLiteral("101"),
         {},
         QStringLiteral("not signed by the maker")},
        {"tampered file",
         QStringLiteral("U.zip"),
         archiveOf(QStringLiteral("U.zip"), QStringLiteral("102"), &key, tamper),
         QStringLiteral("102"),
         {},
         QStringLiteral("not validly signed")},
        {"unsigned",
         QStringLiteral("U.tar.gz"),
         archiveOf(QStringLiteral("U.tar.gz"), QStringLiteral("103"), nullptr),
         QStringLiteral("103"),
         {},
         QStringLiteral("not validly signed")},
        {"downgrade",
         QStringLiteral("U.zip"),
         archiveOf(QStringLiteral("U.zip"), QStringLiteral("99"), &key),
         QStringLiteral("99"),
         {},
         QStringLiteral("not newer")},
        {"another version than announced",
         QStringLiteral("U.zip"),
         good,
         QStringLiteral("105"),
         {},
         QStringLiteral("where 105 was announced")},
        {"zip slip",
         QStringLiteral("U.zip"),
         archiveWith(QStringLiteral("slip.zip"),
                     goodEntries + QList<ArchiveEntry>{{QStringLiteral("../../../../evil"),
                                                        ArchiveEntry::File, "x", 0644}}),
         QStringLiteral("101"),
         {},
         QStringLiteral("leaves the destination")},
        {"absolute path",
         QStringLiteral("U.tar"),
         archiveWith(QStringLiteral("absolute.tar"),
                     goodEntries + QList<ArchiveEntry>{{home + QStringLiteral("/evil"), ArchiveEntry::File,
                                                        "x", 0644}}),
         QStringLiteral("101"),
         {},
         QStringLiteral("leaves the destination")},
        {"link out of the folder",
         QStringLiteral("U.tar.gz"),
         archiveWith(
             QStringLiteral("link.tar.gz"),
             QList<ArchiveEntry>{{QStringLiteral("escape"), ArchiveEntry::Symlink, "../../../../..", 0777},
                                 {QStringLiteral("escape/evil"), ArchiveEntry::File, "x", 0644}} +
                 goodEntries),
         QStringLiteral("101"),
         {},
         QStringLiteral("links outside")},
        {"absolute link",
         QStringLiteral("U.zip"),
         archiveWith(QStringLiteral("abslink.zip"),
                     goodEntries + QList<ArchiveEntry>{{QStringLiteral("Quill Test.app/Contents/home"),
                                                        ArchiveEntry::Symlink, home.toUtf8(), 0777}}),
         QStringLiteral("101"),
         {},
         QStringLiteral("links outside")},
        {"a chain of links to an endless device",
         QStringLiteral("U.tar"),
         archiveWith(QStringLiteral("chain-device.tar"), chainedInfo("dev/zero")),
         QStringLiteral("101"),
         {},
         QStringLiteral("links outside")},
        {"a chain of links to the installed application's Info.plist",
         QStringLiteral("U.zip"),
         archiveWith(
             QStringLiteral("chain-installed.zip"),
             chainedInfo(QFile::encodeName(installed.mid(1) + QStringLiteral("/Contents/Info.plist")))),
         QStringLiteral("101"),
         {},
         QStringLiteral("links outside")},
        {"a link through a link",
         QStringLiteral("U.tar"),
         archiveWith(QStringLiteral("through.tar"), throughLink),
         QStringLiteral("101"),
         {},
         QStringLiteral("links outside")},
        {"hard link",
         QStringLiteral("U.tar"),
         archiveWith(QStringLiteral("hard.tar"),
                     goodEntries +
                         QList<ArchiveEntry>{
                             {QStringLiteral("hard"), ArchiveEntry::HardLink,
                              QFile::encodeName(
                                  home + QStringLiteral("/Applications/Quill Test.app/Contents/Info.plist")),
                              0644}}),
         QStringLiteral("101"),
         {},
         QStringLiteral("hard link")},
        {"device or pipe",
         QStringLiteral("U.tar"),
         archiveWith(QStringLiteral("fifo.tar"),
                     goodEntries +
                         QList<ArchiveEntry>{{QStringLiteral("pipe"), ArchiveEntry::Fifo, {}, 0644}}),
         QStringLiteral("101"),
         {},
         QStringLiteral("not a file or a folder")},
        {"oversized",
         QStringLiteral("U.zip"),
         good,
         QStringLiteral("101"),
         {200, 200000},
         QStringLiteral("more than the update may take")},
        {"too many entries",
         QStringLiteral("U.zip"),
         good,
         QStringLiteral("101"),
         {qint64(1) << 30, 3},
         QStringLiteral("more entries")},
        {"unknown archive kind",
         QStringLiteral("U.tar.bz2"),
         good,
         QStringLiteral("101"),
         {},
         QStringLiteral("cannot be unpacked")},
        {"application in a subfolder",
         QStringLiteral("U.tar"),
         [&] {
             // The bundle is moved to "sub/Quill Test.app". The archive unpacks without complaint,
             // yet the application is not where it is looked for.
             QList<ArchiveEntry> nested{{QStringLiteral("sub"), ArchiveEntry::Folder, {}, 0755}};
             // Each entry is copied, since its path is changed here and the other cases need the
             // original list.
             for (ArchiveEntry entry : goodEntries) {
                 entry.path = QStringLiteral("sub/") + entry.path;
                 nested.append(entry);
             }
             return archiveWith(QStringLiteral("nested.tar"), nested);
         }(),
         QStringLiteral("101"),
         {},
         QStringLiteral("Could not find the unarchived application.")},
    };
    // Taken after the archives were built and before the first install, so every later difference
    // would come from a refused update.
    const QStringList before = treeOutsideCache();
    int number = 0;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // A name of its own, so no case reuses the archive of the one before.
        std::shared_ptr<ZQUpdate> update =
            servedUpdate(QString::number(++number) + item.archiveName, item.body, item.announcedVersion);
        // Limits have to be in place before the install, which is when the archive is unpacked.
        update->setArchiveLimits(item.limits);
        // Every case downloads without an error; the refusal must come from the install step.
        ASSERT_FALSE(download(*update).has_value());
        const std::optional<Error> error = install(*update);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), QStringLiteral("ZQUpdater"));
        // Matching a part of the reason makes sure the case was refused for its own cause and not
        // for some other one.
        EXPECT_TRUE(error->localizedFailureReason().contains(item.reasonPart))
            << error->localizedFailureReason().toStdString();
        EXPECT_FALSE(terminated);
        // After a refusal the update is back at rest: not installing, and still holding its
        // downloaded archive.
        EXPECT_FALSE(update->isInstalling());
        EXPECT_TRUE(update->isDownloaded());
        EXPECT_EQ(treeOutsideCache(), before);
        // Whatever was unpacked before the refusal has to be gone again.
        EXPECT_FALSE(QFileInfo::exists(ZQUpdateUnarchiver::destinationFolder(*update->downloadPath())));
        // The installed application must still pass its signature check, which would notice
        // changed content that the list of paths cannot show.
        EXPECT_TRUE(platform::CodeSignature::checkBundle(installed).ok());
    }
}

// A link planted where the update is unpacked goes as a link; what it names stays.
TEST_F(UpdateInstallTest, APlantedUnpackingLinkIsRemovedAsALink)
{
    // The foreign signer makes the install fail, which is the wanted outcome here: clearing up
    // after a refusal has to cope with the planted link as well.
    platform::SigningKey otherKey = generatedKey();
    const QString kept = work.path() + QStringLiteral("/kept");
    QDir().mkpath(kept);
    QFile file(kept + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    std::shared_ptr<ZQUpdate> update = servedUpdate(
        QStringLiteral("U.zip"), archiveOf(QStringLiteral("U.zip"), QStringLiteral("101"), &otherKey),
        QStringLiteral("101"));
    ASSERT_FALSE(download(*update).has_value());
    // The folder's name is derived from the downloaded archive, so the link can only be planted
    // after the download.
    const QString destination = ZQUpdateUnarchiver::destinationFolder(*update->downloadPath());
    ASSERT_TRUE(QFile::link(kept, destination));
    ASSERT_TRUE(install(*update).has_value());
    // Emptying the folder through the link would have deleted this file.
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/precious.txt")));
    // exists follows links and would also report false for a link without a target, so the link
    // itself is tested separately.
    EXPECT_FALSE(QFileInfo(destination).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(destination));
}

TEST_F(UpdateInstallTest, WithoutAnInstallerTheNewVersionWaitsInDownloads)
{
    // This folder is not created, so there is no installer to be found and the client has to take
    // its other way.
    client.setResourcePath(work.path() + QStringLiteral("/no-resources"));
    std::shared_ptr<ZQUpdate> update = servedUpdate(
        QStringLiteral("Update.zip"), archiveOf(QStringLiteral("Update.zip"), QStringLiteral("101"), &key),
        QStringLiteral("101"));
    ASSERT_FALSE(download(*update).has_value());
    // Leaving the new version for the user counts as success: no error, and no request to quit.
    EXPECT_FALSE(install(*update).has_value());
    EXPECT_FALSE(terminated);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Makes sure the folder lies in the private home before its content is examined, as it comes
    // from the system's settings.
    EXPECT_TRUE(downloads.startsWith(home));
    // The name joins the application's name and the display version, so an existing application of
    // the plain name is not in the way.
    const QString moved = downloads + QStringLiteral("/Quill Test 1.0.101.app");
    EXPECT_EQ(platform::Bundle(moved).version(), QStringLiteral("101"));
    EXPECT_TRUE(platform::CodeSignature::checkBundle(moved).ok());
    EXPECT_EQ(presenter.messages,
              QStringList{QStringLiteral("The new version is ready for you to install.")});
    // The installed application stays at build 100, since replacing it is now up to the user.
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("100"));
}

// For an application below /usr/lib the client must return false, fill in the error and not ask
// the application to quit.
TEST_F(UpdateInstallTest, ABundleOfThePackageManagerIsNeverReplaced)
{
    std::optional<Error> error;
    EXPECT_FALSE(client.installUnarchivedApp(
        cache + QStringLiteral("/x.app"), cache + QStringLiteral("/x.zip"),
        QStringLiteral("/usr/lib/quill/Quill Test.app"), QStringLiteral("Quill"), &error));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(terminated);
}

TEST_F(UpdateInstallTest, AnApplicationThatMayNotQuitIsNotHandedOver)
{
    struct Busy : ZQUpdaterDelegate {
        bool updaterMayTerminateApplicationForInstall(ZQUpdater&) override { return false; }
    } busy;
    // The updater is shared by the whole process and busy lives only in this test, so the delegate
    // is taken away again before any check.
    ZQUpdater::sharedUpdater().setDelegate(&busy);
    std::optional<Error> error;
    const bool started =
        client.installUnarchivedApp(cache + QStringLiteral("/x.app"), cache + QStringLiteral("/x.zip"),
                                    installed, QStringLiteral("Quill"), &error);
    ZQUpdater::sharedUpdater().setDelegate(nullptr);
    EXPECT_FALSE(started);
    EXPECT_FALSE(terminated);
    // No copy of the installer may be left in the cache when the application refuses to quit.
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/ZQUpdateInstaller.app")));
}

// Where root's rights are needed the application runs nothing as root: it starts the installer as this
// user, which asks the helper for the root part and shows how it went.
TEST_F(UpdateInstallTest, ThePrivilegedPathStartsTheInstallerAsTheUser)
{
    // An installer that writes down its arguments.
    const QString resources = work.path() + QStringLiteral("/resources");
    const QString program =
        resources + QStringLiteral("/ZQUpdateInstaller.app/Contents/MacOS/ZQUpdateInstaller");
    QDir().mkpath(QFileInfo(program).absolutePath());
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes one argument per line into a file named after the script itself. The client runs
        // a copy from the cache, so the file appears beside that copy and not in the resources.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.arguments\"\n");
    }
    // The installer is started as a program, so the script needs its execute permission, which the
    // copy has to keep.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    client.setResourcePath(resources);
    auto runner = std::make_shared<FakeRunner>();
    client.setPrivilegedRunner(runner);
    // A fixed number makes the first argument predictable.
    client.setProcessIdentifier(4321);
    std::optional<Error> error;
    ASSERT_TRUE(client.launchToolWithAuthorizationToInstallURL(cache + QStringLiteral("/New.app"),
                                                               cache + QStringLiteral("/U.zip"), installed,
                                                               QStringLiteral("Quill"), &error));
    const QString written =
        cache + QStringLiteral("/ZQUpdateInstaller.app/Contents/MacOS/ZQUpdateInstaller.arguments");
    // The shell creates the file before printf fills it, so the test waits for all four lines and
    // not merely for the file.
    ASSERT_TRUE(waitUntil([&] { return readAll(written).count('\n') == 4; }));
    // The order is the process to wait for, the new bundle, the installed bundle and the archive.
    EXPECT_EQ(readAll(written), "4321\n" + (cache + QStringLiteral("/New.app\n") + installed + u'\n' + cache +
                                            QStringLiteral("/U.zip\n"))
                                               .toUtf8());
    // The client had a runner that claims to have rights and still must not use it; that is left
    // to the installer.
    EXPECT_TRUE(runner->launches.isEmpty());

    // Without an installed root-owned helper there are no rights to be had: the caller falls back.
    QDir(cache + QStringLiteral("/ZQUpdateInstaller.app")).removeRecursively();
    // A real runner this time, whose helper path names a file that does not exist, so its own
    // availability check decides.
    client.setPrivilegedRunner(
        std::make_shared<platform::PrivilegedRunner>(work.path() + QStringLiteral("/helper")));
    EXPECT_FALSE(client.launchToolWithAuthorizationToInstallURL(cache + QStringLiteral("/New.app"),
                                                                cache + QStringLiteral("/U.zip"), installed,
                                                                QStringLiteral("Quill"), &error));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), QStringLiteral("ZQUpdater"));
    // The copy from the first half was removed above, so a copy found here could only come from
    // the refused attempt.
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/ZQUpdateInstaller.app")));
}

TEST_F(UpdateInstallTest, TheInstallerGetsFourArgumentsAndOnlyTheSessionsVariables)
{
    client.setProcessIdentifier(4321);
    EXPECT_EQ(client.installerArguments(QStringLiteral("/c/New.app"), QStringLiteral("/c/U.zip"), installed),
              (QStringList{QStringLiteral("4321"), QStringLiteral("/c/New.app"), installed,
                           QStringLiteral("/c/U.zip")}));
    // The relaunched application finds the user's session as it was, less what makes it load code.
    const std::pair<const char*, const char*> session[] = {
        {"WAYLAND_DISPLAY", "wayland-7"},
        {"LANG", "de_DE.UTF-8"},
        {"LC_TIME", "en_GB.UTF-8"},
        {"XMODIFIERS", "@im=ibus"},
        {"QT_IM_MODULE", "ibus"},
        {"QT_SCALE_FACTOR", "1.5"},
        {"GTK_THEME", "Adwaita:dark"},
        {"PATH", "/home/u/bin:/usr/bin"},
        {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
    };
    // Put back as they were, so no later test runs in this made-up session.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const auto& [name, value] : session) {
        // The optional keeps an unset variable apart from one set to an empty text, so that each
        // can be put back as it was.
        saved.emplace_back(name,
                           qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    // The guard also runs when the test is left early.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    });
    // These two make the dynamic loader bring in other code. Setting them here does not affect the
    // running process, only programs started from it.
    qputenv("LD_PRELOAD", "/tmp/evil.so");
    qputenv("LD_LIBRARY_PATH", "/tmp/evil");
    const QMap<QString, QString> environment =
        ZQUpdateInstallerClient::installerEnvironment(QStringLiteral("Quill"));
    // The application's name travels as a variable, because the four arguments have no place for
    // it.
    EXPECT_EQ(environment.value(QStringLiteral("HostApplicationName")), QStringLiteral("Quill"));
    for (const auto& [name, value] : session)
        EXPECT_EQ(environment.value(QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
    EXPECT_FALSE(environment.contains(QStringLiteral("LD_PRELOAD")));
    EXPECT_FALSE(environment.contains(QStringLiteral("LD_LIBRARY_PATH")));

    // The guard covers only the session list, so these are removed by hand, before a later test
    // starts a program.
    qunsetenv("LD_PRELOAD");
    qunsetenv("LD_LIBRARY_PATH");
}

TEST_F(UpdateInstallTest, AGoodUpdateIsInstalledEndToEndAndRelaunched)
{
    // The application whose end the installer waits for.
    platform::Process application(QStringLiteral("/bin/sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(application.launch().ok());
    client.setProcessIdentifier(application.processIdentifier());
    client.setTerminationHandler([&] {
        terminated = true;
        application.terminate();
        application.waitUntilExit();
    });
    std::shared_ptr<ZQUpdate> update = servedUpdate(
        QStringLiteral("Update.tgz"), archiveOf(QStringLiteral("Update.tgz"), QStringLiteral("101"), &key),
        QStringLiteral("101"));
    ASSERT_FALSE(download(*update).has_value());
    // Kept now, because the archive itself must be gone at the end and its path is needed to check
    // that.
    const QString archive = *update->downloadPath();
    EXPECT_FALSE(install(*update).has_value());
    // From here on the installer works as a separate process, so everything below has to wait for
    // its traces on disk.
    ASSERT_TRUE(terminated);

    // Written by the script inside the new bundle. The 101 in its name shows that the new version
    // was started and not the old one.
    const QString relaunched = applications + QStringLiteral("/relaunched-101");
    const QString log =
        home + QStringLiteral("/.local/state/") + BundleIdentifier + QStringLiteral("/update.log");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(relaunched); }, std::chrono::seconds(60)))
        << readAll(log).toStdString();
    // The marker may appear while the installer is still clearing up, so its own copy in the cache
    // has to vanish before the remaining files are checked.
    ASSERT_TRUE(
        waitUntil([&] { return !QFileInfo::exists(cache + QStringLiteral("/ZQUpdateInstaller.app")); },
                  std::chrono::seconds(30)));
    EXPECT_EQ(platform::Bundle(installed).version(), QStringLiteral("101"));
    EXPECT_TRUE(platform::CodeSignature::haveSameSigner(installed, installed));
    // The old version gets its build in its name, "Quill Test (100).app". It must not stay beside
    // the new one but turn up in the trash, checked below.
    EXPECT_FALSE(QFileInfo::exists(applications + QStringLiteral("/Quill Test (100).app")));
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(ZQUpdateUnarchiver::destinationFolder(archive) + u'/' + BundleName));
    // The trash lies below XDG_DATA_HOME, which SetUp placed in the private home.
    const QString trash = home + QStringLiteral("/.local/share/Trash/files");
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/Quill Test (100).app")))
        << treeOf(trash).join(u' ').toStdString();
    EXPECT_TRUE(readAll(log).contains("ZQUpdateInstaller: Launching new app version at path: "));
}
