/*
 * Works out camera and microphone permission from the access rights on device nodes, and opens a
 * desktop settings program on request. authorizationStatus() lists the nodes of a kind and lets
 * statusForNodes() judge them; requestAccess() answers with that same reading and shows no prompt.
 * No status is stored, so a change to a node's permissions counts at the next call.
 */
#include "app/session/DeviceAccessAuthorization.h"

#include "app/SessionLogging.h"
#include "platform/core/Process.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <unistd.h>

DeviceAccessAuthorization::DeviceAccessAuthorization(QString deviceFolder)
    : m_deviceFolder(std::move(deviceFolder))
{}

QStringList DeviceAccessAuthorization::deviceNodes(MediaType type) const
{
    const bool video = type == MediaType::video;
    // With the default folder, video finds names such as /dev/video0 and audio /dev/snd/pcmC0D0c.
    // The final c marks a capture node; playback nodes end in p and do not match.
    const QDir folder(video ? m_deviceFolder : m_deviceFolder + QStringLiteral("/snd"));
    const QStringList pattern{video ? QStringLiteral("video*") : QStringLiteral("pcmC*D*c")};
    QStringList nodes;
    // Device nodes are neither plain files nor folders to QDir, so QDir::System is needed to list
    // them; QDir::Files lets ordinary files in a substitute folder match too.
    for (const QString& name : folder.entryList(pattern, QDir::System | QDir::Files, QDir::Name))
        nodes.append(folder.filePath(name));
    return nodes;
}

CaptureAuthorization::Status DeviceAccessAuthorization::statusForNodes(const QStringList& nodes)
{
    // Without nodes there is nothing that refuses the user, so a machine with no camera is not
    // reported as denied.
    if (nodes.isEmpty())
        return Status::authorized;
    for (const QString& node : nodes) {
        // access() asks with this user's rights, group memberships and access lists, and opens nothing.
        if (::access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0)
            return Status::authorized;
        // Two nodes that both fail with EACCES give denied; if the second can be opened, or fails
        // with ENOENT, the answer is authorized.
        if (errno != EACCES && errno != EPERM)
            return Status::authorized; // gone meanwhile, or busy: not a question of rights
    }
    return Status::denied;
}

CaptureAuthorization::Status DeviceAccessAuthorization::authorizationStatus(MediaType type) const
{
    return statusForNodes(deviceNodes(type));
}

void DeviceAccessAuthorization::requestAccess(MediaType type, std::function<void(bool granted)> completion)
{
    // The completion runs before this method returns, so a caller must have its own state in order
    // before asking.
    if (completion)
        completion(authorizationStatus(type) == Status::authorized);
}

QStringList DeviceAccessAuthorization::privacySettingsCommand(
    MediaType type, const std::function<QString(const QString&)>& findExecutable)
{
    const QString page = type == MediaType::video ? QStringLiteral("camera") : QStringLiteral("microphone");
    struct Program {
        QString name;
        QStringList arguments;
    };
    // The first program found wins, whichever desktop is running. For video, a lookup giving
    // /usr/bin/gnome-control-center yields that path followed by "camera"; the other two get no
    // argument.
    const Program programs[] = {{QStringLiteral("gnome-control-center"), {page}},
                                {QStringLiteral("systemsettings"), {}},
                                {QStringLiteral("xfce4-settings-manager"), {}}};
    for (const Program& program : programs) {
        const QString path = findExecutable(program.name);
        if (!path.isEmpty())
            return QStringList{path} + program.arguments;
    }
    return {};
}

bool DeviceAccessAuthorization::openPrivacySettings(MediaType type)
{
    const QStringList command = privacySettingsCommand(
        type, [](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (command.isEmpty()) {
        qCInfo(lcSession) << "No desktop settings program is installed; no privacy settings are opened";
        return false;
    }
    // It runs on after this object is gone and is reaped then.
    platform::Process settings(command.first(), command.mid(1));
    if (const platform::Status launched = settings.launch(); !launched) {
        qCWarning(lcSession) << "The privacy settings cannot be opened:"
                             << launched.error().localizedDescription();
        return false;
    }
    return true;
}
