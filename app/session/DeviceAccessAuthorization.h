#pragma once

#include "app/session/CaptureAuthorization.h"

#include <QStringList>
#include <functional>

// Camera and microphone permission from the device nodes: video is the V4L2 nodes (/dev/video*), audio
// the sound cards' capture nodes (/dev/snd/pcmC*D*c). A kind is "denied" when it has nodes and this
// user may open none of them, else "authorized"; nothing is ever "not determined", so no request is
// made. Sound servers that open the cards for the user make audio "authorized" when there are no nodes.
//
// Threads: any thread; a request answers at once on the calling thread.
class DeviceAccessAuthorization final : public CaptureAuthorization {
public:
    // The folder the nodes are looked for in; tests give one of their own.
    explicit DeviceAccessAuthorization(QString deviceFolder = QStringLiteral("/dev"));

    Status authorizationStatus(MediaType type) const override;
    void requestAccess(MediaType type, std::function<void(bool granted)> completion) override;
    // The first settings program installed: GNOME's on its camera or microphone page, else KDE's or
    // Xfce's settings. Found with `findExecutable` (a name to a path, empty when not installed).
    bool openPrivacySettings(MediaType type) override;
    static QStringList privacySettingsCommand(MediaType type,
                                              const std::function<QString(const QString&)>& findExecutable);

    // The nodes of a kind, and the status they give.
    QStringList deviceNodes(MediaType type) const;
    static Status statusForNodes(const QStringList& nodes);

private:
    QString m_deviceFolder;
};
