/*
 * Checks how access to cameras and microphones is worked out from the device nodes in a directory,
 * and which command opens the desktop's privacy settings. The first test fills a temporary
 * directory step by step and asks one authorization object again after each change, so its
 * expectations depend on the order of the steps and on the directory being read afresh. The second
 * replaces the search for installed programs with a lambda, so the desktop it runs on makes no
 * difference.
 */
#include "app/session/DeviceAccessAuthorization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Status = CaptureAuthorization::Status;
using MediaType = CaptureAuthorization::MediaType;

// The file has to exist before its permissions can be set; an empty set makes a node that an
// ordinary user cannot open. A failed ASSERT_TRUE leaves this helper alone, and the calling test
// goes on.
void touch(const QString& path, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
}

TEST(DeviceAccessAuthorization, DeniedOnlyWhenDevicesExistAndNoneCanBeOpened)
{
    QTemporaryDir dev;
    ASSERT_TRUE(QDir(dev.path()).mkpath("snd"));
    DeviceAccessAuthorization authorization(dev.path());
    // No devices at all: nothing to be denied (a sound server opens the cards for the user).
    EXPECT_EQ(authorization.authorizationStatus(MediaType::video), Status::authorized);
    EXPECT_EQ(authorization.authorizationStatus(MediaType::audio), Status::authorized);

    touch(dev.filePath("video0"), QFile::ReadOwner | QFile::WriteOwner);
    touch(dev.filePath("snd/pcmC0D0p"), {}); // a playback node says nothing about recording
    touch(dev.filePath("snd/pcmC0D0c"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(authorization.deviceNodes(MediaType::video), QStringList{dev.filePath("video0")});
    EXPECT_EQ(authorization.deviceNodes(MediaType::audio), QStringList{dev.filePath("snd/pcmC0D0c")});
    EXPECT_EQ(authorization.authorizationStatus(MediaType::video), Status::authorized);
    bool granted = false;
    authorization.requestAccess(MediaType::audio, [&](bool answer) { granted = answer; });
    EXPECT_TRUE(granted);

    touch(dev.filePath("video1"), {});
    EXPECT_EQ(authorization.authorizationStatus(MediaType::video), Status::authorized) << "one node opens";
    ASSERT_TRUE(QFile::setPermissions(dev.filePath("video0"), {}));
    // Permission bits do not stop root, so the skip stands after the checks that hold for root as
    // well.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open every node; the denied case needs an ordinary user";
    EXPECT_EQ(authorization.authorizationStatus(MediaType::video), Status::denied);
    EXPECT_EQ(authorization.authorizationStatus(MediaType::audio), Status::authorized);
}

} // namespace

TEST(DeviceAccessAuthorization, PrivacySettingsOpenInTheDesktopsSettingsProgram)
{
    using MediaType = CaptureAuthorization::MediaType;
    struct Case {
        const char* name;
        QStringList installed;
        MediaType type;
        QStringList expected;
    };
    // The order of preference shows where two programs are installed: GNOME's goes before KDE's,
    // and KDE's before Xfce's. Of the three, GNOME's alone is given the panel to open, and with
    // none installed the command is empty.
    const QList<Case> cases = {
        {"GNOME, camera",
         {"gnome-control-center", "systemsettings"},
         MediaType::video,
         {"/usr/bin/gnome-control-center", "camera"}},
        {"GNOME, microphone",
         {"gnome-control-center"},
         MediaType::audio,
         {"/usr/bin/gnome-control-center", "microphone"}},
        {"KDE", {"systemsettings", "xfce4-settings-manager"}, MediaType::audio, {"/usr/bin/systemsettings"}},
        {"Xfce", {"xfce4-settings-manager"}, MediaType::video, {"/usr/bin/xfce4-settings-manager"}},
        {"none", {}, MediaType::video, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto find = [&](const QString& name) {
            return c.installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        EXPECT_EQ(DeviceAccessAuthorization::privacySettingsCommand(c.type, find), c.expected);
    }
}
