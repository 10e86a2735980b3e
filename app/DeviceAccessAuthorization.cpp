/*
 * Tells whether this user may open the cameras or the sound capture devices, judged by the rights
 * on their device nodes. deviceNodes() lists the nodes, statusForNodes() judges them, and
 * requestAccess() reports that same status without prompting.
 */
#include "app/DeviceAccessAuthorization.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <unistd.h>

DeviceAccessAuthorization::DeviceAccessAuthorization(QString deviceFolder)
    : m_deviceFolder(std::move(deviceFolder))
{}

QStringList DeviceAccessAuthorization::deviceNodes(MediaType type) const
{
    const bool video = type == MediaType::video;
    const QDir folder(video ? m_deviceFolder : m_deviceFolder + QStringLiteral("/snd"));
    const QStringList pattern{video ? QStringLiteral("video*") : QStringLiteral("pcmC*D*c")};
    QStringList nodes;
    // Device nodes are not regular files, so QDir::System is needed to list them. With a device
    // folder of /dev, this finds names such as /dev/video0 or /dev/snd/pcmC0D0c.
    for (const QString& name : folder.entryList(pattern, QDir::System | QDir::Files, QDir::Name))
        nodes.append(folder.filePath(name));
    return nodes;
}

CaptureAuthorization::Status DeviceAccessAuthorization::statusForNodes(const QStringList& nodes)
{
    // Without a node there is nothing that refuses access, so a missing device is not reported as
    // denied.
    if (nodes.isEmpty())
        return Status::authorized;
    for (const QString& node : nodes) {
        // access() asks with this user's rights, group memberships and access lists, and opens nothing.
        if (::access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0)
            return Status::authorized;
        if (errno != EACCES && errno != EPERM)
            return Status::authorized; // gone meanwhile, or busy: not a question of rights
    }
    // Reached when each node failed for lack of rights; a single usable node is enough for
    // authorized.
    return Status::denied;
}

CaptureAuthorization::Status DeviceAccessAuthorization::authorizationStatus(MediaType type) const
{
    return statusForNodes(deviceNodes(type));
}

void DeviceAccessAuthorization::requestAccess(MediaType type, std::function<void(bool granted)> completion)
{
    // The completion runs before this method returns.
    if (completion)
        completion(authorizationStatus(type) == Status::authorized);
}
