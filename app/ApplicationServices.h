#pragma once

#include "app/AppDelegate.h"

#include <memory>

class DeviceAccessAuthorization;
class SystemAudioInstallOffer;

// The real services the application's delegate works with: the recording engine's session controller,
// the standard sheets, the system-audio module, the update controller, the preferences. It owns the
// few objects the delegate only borrows, so it outlives the delegate.
//
// Threads: main thread only.
class ApplicationServices {
public:
    // `exit` ends the main loop.
    explicit ApplicationServices(std::function<void()> exit);
    ~ApplicationServices();

    AppDelegate::Services services() const;

private:
    std::function<void()> m_exit;
    std::unique_ptr<SystemAudioInstallOffer> m_installOffer;
    std::unique_ptr<DeviceAccessAuthorization> m_authorization;
};
