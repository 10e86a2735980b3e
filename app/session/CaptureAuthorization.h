#pragma once

#include <functional>

// Camera and microphone permission. There is no such permission on Linux: a kind of device is
// "authorized" unless its devices exist and none can be opened for lack of rights ("denied").
//
// Threads: any thread; the answer of a request runs on the main thread.
class CaptureAuthorization {
public:
    enum class MediaType { video, audio };
    enum class Status { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

    virtual ~CaptureAuthorization() = default;
    virtual Status authorizationStatus(MediaType type) const = 0;
    virtual void requestAccess(MediaType type, std::function<void(bool granted)> completion) = 0;
    // Opens the desktop's privacy settings for that kind of device, where a settings program is
    // installed; false when there is none (logged).
    virtual bool openPrivacySettings(MediaType type) = 0;
};
