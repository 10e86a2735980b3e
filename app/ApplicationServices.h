#pragma once

#include "app/AppDelegate.h"

#include <memory>

class DeviceAccessAuthorization;
class EngineModule;
class SystemAudioOffer;

// The real services the application's delegate works with: the standard sheets, the preferences and,
// through the engine module (loaded on first use), the recording session, the viewing windows, the
// system-audio module and the update controller. It owns the few objects the delegate only borrows,
// so it outlives the delegate.
//
// Threads: main thread only.
class ApplicationServices {
public:
    // `exit` ends the main loop; `module` outlives this object.
    ApplicationServices(std::function<void()> exit, EngineModule& module);
    ~ApplicationServices();

    AppDelegate::Services services() const;

private:
    std::function<void()> m_exit;
    EngineModule& m_module;
    std::unique_ptr<SystemAudioOffer> m_loopbackOffer;
    std::unique_ptr<DeviceAccessAuthorization> m_authorization;
};
