/*
 * These tests run the application's loopback installer and uninstaller as separate processes and
 * check the exit status, the files left in the user's folders and the sinks the sound server
 * lists. Each fixture test gets its own sound server, an empty home and a signed copy of the
 * application, and run() passes the first two to the child through environment variables. By
 * default install() starts the installer in the copy, while uninstall() uses the built
 * application. The last two tests need no installer: they check the configuration fragments in the
 * source folder against the module arguments and against PulseAudio's own parser.
 */
#include "platform/security/CodeSignature.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/SigningKey.h"
#include "resources/loopback/SoundServerModules.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using qmotest::PulseTestServer;

namespace {

// The tests read this bundle and run its uninstaller, but whatever they alter is altered in a
// copy.
const QString AppBundle = QStringLiteral(QMO_APP_BUNDLE);

// A file that is missing or cannot be opened reads as empty, so a search for text in it fails just
// as it would in an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program that, when it runs, leaves the file <marker> behind.
void writeScript(const QString& path, const QString& marker)
{
    // The application is copied with its symbolic links kept, and opening a link for writing would
    // change the file it points to. Removing the entry first makes the script a new file.
    QFile::remove(path);
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The single quotes let the marker's path contain spaces; it must not contain an apostrophe.
    script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    script.close();
    // A newly created file has no execute permission, and the installer could not start the script
    // without it.
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther);
}

// A copy of the built application at <folder>/Copy.app whose post-install program is a script that
// leaves <folder>/post-install.ran behind, its driver signed by driverKey, the copy by appKey. The shipped
// installer has no option to start another program, so the tests change the one beside it.
QString copyApplication(const QString& folder, const SigningKey& driverKey, const SigningKey& appKey,
                        const std::function<void(const QString& driver)>& change = {})
{
    // The folder must not hold a Copy.app already, because the copy below does not overwrite
    // existing files.
    const QString app = folder + QStringLiteral("/Copy.app");
    std::error_code error;
    std::filesystem::copy(
        AppBundle.toStdString(), app.toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    // The checks here are EXPECT, not ASSERT, because an ASSERT can only be used in a function
    // that returns void.
    EXPECT_FALSE(error);
    writeScript(app + QStringLiteral("/Contents/Resources/QMLoopbackPostInstall"),
                folder + QStringLiteral("/post-install.ran"));
    const QString copiedDriver = app + QStringLiteral("/Contents/Resources/QuillmoteLoopback.driver");
    EXPECT_TRUE(CodeSigner::signBundle(copiedDriver, driverKey).ok());
    // The order matters: the change comes after the driver is signed, so it makes the driver's own
    // signature stale, but before the application is signed, so the outer signature is made over
    // the final contents, script included.
    if (change)
        change(copiedDriver);
    EXPECT_TRUE(CodeSigner::signBundle(app, appKey).ok());
    return app;
}

// A user of their own (data and configuration folders) on a sound server of the test's own.
class LoopbackInstall : public ::testing::Test {
protected:
    // A failed ASSERT here keeps googletest from running the test body, so the tests can use
    // pulse.server without checking it. The paths are only worked out; nothing is created in the
    // data and configuration folders yet.
    void SetUp() override
    {
        ASSERT_TRUE(pulse.server);
        dataHome = home.filePath(QStringLiteral("data"));
        configHome = home.filePath(QStringLiteral("config"));
        driver = dataHome + QStringLiteral("/quillmote/QuillmoteLoopback.driver");
        pulseFragment = configHome + QStringLiteral("/pulse/default.pa.d/quillmote-loopback.pa");
        pipewireFragment =
            configHome + QStringLiteral("/pipewire/pipewire-pulse.conf.d/quillmote-loopback.conf");
        // Driver and application get the same key, which is the combination the installer accepts.
        // The tests for other signers make their own copies.
        app = copyApplication(home.path(), appKey, appKey);
        postInstallRan = home.filePath(QStringLiteral("post-install.ran"));
    }

    // Gives the program's exit code, or -1 when it cannot start, crashes or runs longer than a
    // minute. An exit code on this platform is 0 to 255, so -1 cannot be mistaken for one.
    int run(const QString& bundle, const QString& program, const QStringList& arguments = {})
    {
        QProcess process;
        // The child inherits the whole environment, and these three entries replace the user's
        // real folders and sound server. Without them the installer would work on the account that
        // runs the tests.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        environment.insert(QStringLiteral("PULSE_SERVER"), pulse.server->serverAddress());
        process.setProcessEnvironment(environment);
        process.start(bundle + QStringLiteral("/Contents/Resources/") + program, arguments);
        if (!process.waitForFinished(60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // An empty bundle means the fixture's copy, whose post-install program is the harmless marker
    // script.
    int install(const QString& bundle = {}, const QStringList& arguments = {})
    {
        return run(bundle.isEmpty() ? app : bundle, QStringLiteral("Quillmote Loopback Installer.run"),
                   arguments);
    }
    int uninstall() { return run(AppBundle, QStringLiteral("Quillmote Loopback Uninstaller.run")); }

    // The short listing separates its columns with tabs, so the tabs around the name make it match
    // a whole column and not a longer name that contains it.
    bool loopbackSinkExists() const
    {
        const Result<QString> sinks =
            pulse.server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        // A failed pactl is reported here as well as giving false, so a test that expects no sink
        // cannot pass just because the list could not be read.
        EXPECT_TRUE(sinks.ok());
        return sinks.ok() && sinks->contains(u'\t' + PulseTestServer::LoopbackSink + u'\t');
    }

    qmotest::PrivatePulseServer pulse;
    QTemporaryDir home{QMO_BUILD_DIR "/loopback-XXXXXX"};
    // googletest builds a new fixture for each test, so no two tests share a key.
    SigningKey appKey = SigningKey::generate().value();
    QString dataHome, configHome, driver, pulseFragment, pipewireFragment, app, postInstallRan;
};

} // namespace

TEST_F(LoopbackInstall, InstallMakesTheDeviceAndUninstallTakesEverythingAway)
{
    // The test server starts with a loopback sink; the uninstaller takes it away like an installed one.
    ASSERT_TRUE(loopbackSinkExists());
    ASSERT_EQ(uninstall(), 0);
    ASSERT_FALSE(loopbackSinkExists());

    ASSERT_EQ(install(), 0);
    EXPECT_TRUE(loopbackSinkExists());
    const Result<QByteArray> signer = CodeSignature::checkBundle(driver);
    ASSERT_TRUE(signer.ok()) << signer.error().localizedDescription().toStdString();
    // The signer of the installed driver is compared with that of the application it came from,
    // since a valid signature alone would not tell whose it is.
    EXPECT_EQ(*signer, CodeSignature::checkBundle(app).value());
    const QString built = AppBundle + QStringLiteral("/Contents/Resources/QuillmoteLoopback.driver");
    // The driver's executable is itself the PulseAudio fragment, and it must arrive byte for byte.
    // Comparing with the built driver works because the copy differs from it only in its
    // signatures and the post-install program.
    EXPECT_EQ(readFile(pulseFragment), readFile(built + QStringLiteral("/Contents/MacOS/QuillmoteLoopback")));
    EXPECT_EQ(readFile(pipewireFragment),
              readFile(built + QStringLiteral("/Contents/Resources/quillmote-loopback.conf")));
    // The user's default.pa names the folder of the fragment, not the fragment itself.
    EXPECT_TRUE(readFile(configHome + QStringLiteral("/pulse/default.pa"))
                    .contains(".include " + QFile::encodeName(QFileInfo(pulseFragment).absolutePath())));
    // The marker is waited for, so the test does not depend on the script having finished by the
    // time the installer exits.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(postInstallRan); }));
    const Result<QString> description =
        pulse.server->pactl({QStringLiteral("list"), QStringLiteral("sinks")});
    EXPECT_TRUE(description->contains(QStringLiteral("Description: Quillmote Loopback")));

    // Installing again replaces the driver whole and makes no second sink.
    ASSERT_EQ(install(), 0);
    EXPECT_TRUE(CodeSignature::checkBundle(driver).ok());
    EXPECT_EQ(pulse.server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                  ->count(PulseTestServer::LoopbackSink + u'\t'),
              1);

    ASSERT_EQ(uninstall(), 0);
    EXPECT_FALSE(loopbackSinkExists());
    // The default.pa is expected to go too, because here the installer created it.
    // UsersOwnPulseConfigurationIsLeftAlone covers one that existed before.
    for (const QString& path :
         {driver, pulseFragment, pipewireFragment, configHome + QStringLiteral("/pulse/default.pa")})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // Hidden entries are listed as well, so a leftover temporary file would show. A folder that is
    // gone altogether also gives an empty list and passes.
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/quillmote"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// The shipped installer starts only the post-install program beside it, whatever it is told.
TEST_F(LoopbackInstall, TheInstallerTakesNoProgramToStart)
{
    const QString other = home.filePath(QStringLiteral("other-program"));
    const QString otherRan = home.filePath(QStringLiteral("other.ran"));
    writeScript(other, otherRan);
    ASSERT_EQ(install({}, {QStringLiteral("--post-install"), other}), 0);
    // Waiting for the bundled script first means that the post-install step has been reached
    // before the test looks for the other program's marker.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(postInstallRan); }));
    EXPECT_FALSE(QFile::exists(otherRan));
    ASSERT_EQ(uninstall(), 0);
}

// Installing and then uninstalling must give back the user's file byte for byte: whatever was
// added has to go, and the line that was there has to stay.
TEST_F(LoopbackInstall, UsersOwnPulseConfigurationIsLeftAlone)
{
    const QString own = configHome + QStringLiteral("/pulse/default.pa");
    QDir().mkpath(QFileInfo(own).absolutePath());
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(".include /etc/pulse/default.pa\n");
    // Closing writes out the buffered text, so the installer finds the complete file.
    file.close();
    ASSERT_EQ(install(), 0);
    ASSERT_EQ(uninstall(), 0);
    EXPECT_EQ(readFile(own), QByteArray(".include /etc/pulse/default.pa\n"));
}

TEST_F(LoopbackInstall, DriverOfAnotherSignerOrTamperedIsNotInstalled)
{
    // A copy of the application, signed with a key of the test's own: its driver signed by the same key
    // installs, one validly signed by another key, or changed after signing, does not.
    ASSERT_EQ(uninstall(), 0);
    const SigningKey otherKey = SigningKey::generate().value();
    // The keys are held by pointer; both outlive the loop. The status is the exit code expected
    // from the installer, and 0 also means that the driver and the sink must exist afterwards.
    struct Case {
        const char* name;
        const SigningKey* driverKey;
        bool tamper;
        int status;
    };
    for (const Case& c : {Case{"same signer", &appKey, false, 0}, Case{"another signer", &otherKey, false, 1},
                          Case{"changed after signing", &appKey, true, 1}}) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder for its Copy.app, which is removed at the end of the
        // pass.
        QTemporaryDir copyFolder{QMO_BUILD_DIR "/loopback-app-XXXXXX"};
        const QString app =
            copyApplication(copyFolder.path(), *c.driverKey, appKey, [&](const QString& copied) {
                if (!c.tamper)
                    return;
                QFile payload(copied + QStringLiteral("/Contents/MacOS/QuillmoteLoopback"));
                ASSERT_TRUE(payload.open(QIODevice::Append));
                // Appending a line leaves the payload well formed, so the signature is what has to
                // give the change away.
                payload.write("load-module module-null-sink sink_name=other\n");
            });
        EXPECT_EQ(install(app), c.status);
        // For "same signer" the status is 0 and both must exist; for the other two it is 1 and
        // neither may, so a refusal leaves nothing half installed.
        EXPECT_EQ(QFileInfo::exists(driver), c.status == 0);
        EXPECT_EQ(loopbackSinkExists(), c.status == 0);
        // This clears the way for the next case, and after a refusal it also shows that
        // uninstalling with nothing installed succeeds.
        ASSERT_EQ(uninstall(), 0);
    }
}

TEST(LoopbackFragments, BothServersMakeTheSameSink)
{
    // pactl is given the module's arguments one by one; the fragments hold them as one line.
    const QString arguments = SoundServerModules::loopbackModuleArguments().join(u' ');
    const QString pulse =
        QString::fromUtf8(readFile(QStringLiteral(QMO_LOOPBACK_SOURCE_DIR "/quillmote-loopback.pa")));
    // The file is split into lines and one must equal the whole command, so an extra or missing
    // argument fails the test.
    EXPECT_TRUE(pulse.split(u'\n').contains(QStringLiteral("load-module ") + arguments))
        << pulse.toStdString();

    QString pipewire =
        QString::fromUtf8(readFile(QStringLiteral(QMO_LOOPBACK_SOURCE_DIR "/quillmote-loopback.conf")));
    EXPECT_TRUE(pipewire.contains(QStringLiteral("pulse.cmd = [")));
    // In the PipeWire file the arguments stand inside a quoted string, so their own quotes are
    // escaped: a="b" is looked for as a=\"b\". The closing quote in the search below rules out
    // further arguments.
    QString escaped = arguments;
    escaped.replace(u'"', QStringLiteral("\\\""));
    EXPECT_TRUE(pipewire.contains(QStringLiteral("{ cmd = \"load-module\" args = \"") + escaped + u'"'))
        << pipewire.toStdString();
}

TEST(LoopbackFragments, PulseAudioReadsThePayloadAsItsOwnConfiguration)
{
    // The payload goes through PulseAudio's own command parser, as from a default.pa.d file: through the
    // command-line protocol of a server of the test's own that has no loopback sink.
    qmotest::PrivatePulseServer pulse;
    ASSERT_TRUE(pulse.server);
    // Given a name instead of an index, pactl unloads every instance of the module, so the sink
    // found later can only come from the payload.
    ASSERT_TRUE(
        pulse.server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}).ok());
    const QString socketPath = pulse.server->folder() + QStringLiteral("/cli");
    ASSERT_TRUE(pulse.server
                    ->pactl({QStringLiteral("load-module"), QStringLiteral("module-cli-protocol-unix"),
                             QStringLiteral("socket=") + socketPath})
                    .ok());
    QLocalSocket cli;
    cli.connectToServer(socketPath);
    ASSERT_TRUE(cli.waitForConnected(10000));
    cli.write(readFile(QStringLiteral(QMO_LOOPBACK_SOURCE_DIR "/quillmote-loopback.pa")));
    ASSERT_TRUE(cli.waitForBytesWritten(10000));

    // Bytes written to the socket are not yet commands carried out, so the list is polled. A pactl
    // that fails counts as "not yet" and is tried again.
    ASSERT_TRUE(waitUntil([&] {
        const Result<QString> sinks = pulse.server->pactl({QStringLiteral("list"), QStringLiteral("sinks")});
        return sinks && sinks->contains(QStringLiteral("Name: ") + PulseTestServer::LoopbackSink);
    }));
    // The name alone would not show that the quoting around the description got through the parser
    // intact.
    EXPECT_TRUE(pulse.server->pactl({QStringLiteral("list"), QStringLiteral("sinks")})
                    ->contains(QStringLiteral("Description: Quillmote Loopback")));
}
