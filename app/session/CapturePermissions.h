#pragma once

#include "app/session/CaptureAuthorization.h"

#include <QObject>

class SessionWindowView;

namespace platform {
class AlertPresenter;
}

// The session window's permission item and its prompts: the item shows while camera or microphone
// access is restricted or denied; pressing it asks for access where it is not decided yet, or explains
// in an alert how to grant it and then opens the desktop's privacy settings.
//
// Threads: main thread only; the answers of requests and alerts arrive there.
class CapturePermissions : public QObject {
    Q_OBJECT
public:
    using MediaType = CaptureAuthorization::MediaType;

    struct Dependencies {
        CaptureAuthorization* authorization;
        SessionWindowView* view;
        platform::AlertPresenter* alerts;
    };

    explicit CapturePermissions(Dependencies dependencies, QObject* parent = nullptr);

    bool permissionItemIsVisible() const { return m_permissionItemIsVisible; }
    void updatePermissionItem();
    // Video first, then audio.
    void grantPermission();

private:
    void requestPermission(MediaType type);

    Dependencies m;
    bool m_permissionItemIsVisible = true;
};
