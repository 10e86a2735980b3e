#include "app/ApplicationServices.h"

#include "app/UpdateControllerAdapter.h"
#include "app/preferences/MonitorDeviceSource.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/session/DeviceAccessAuthorization.h"
#include "app/systemaudio/SystemAudioInstallOffer.h"
#include "app/systemaudio/SystemAudioLoopbackDriver.h"
#include "app/update/QMUpdateController.h"
#include "app/update/QMUpdaterDefaults.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "recording/SessionController.h"
#include "recording/systemaudio/SystemAudio.h"

ApplicationServices::ApplicationServices(std::function<void()> exit)
    : m_exit(std::move(exit))
    , m_installOffer(std::make_unique<SystemAudioInstallOffer>())
    , m_authorization(std::make_unique<DeviceAccessAuthorization>())
{}

ApplicationServices::~ApplicationServices() = default;

AppDelegate::Services ApplicationServices::services() const
{
    auto defaults = platform::UserDefaults::standard();
    return {
        [] {
            SessionController::Environment environment;
            environment.startsCaptureOnFirstUse = true; // after the session window's first paint
            return std::make_unique<SessionController>(environment);
        },
        &platform::AlertPresenter::standard(),
        ViewingWindowController::Presenters::standard(),
        m_installOffer.get(),
        m_authorization.get(),
        defaults,
        &platform::Bundle::main(),
        [](ZQUpdateAppTermination& termination) -> std::unique_ptr<UpdateControlling> {
            QMUpdateController::Environment environment;
            environment.termination = &termination;
            return std::make_unique<UpdateControllerAdapter>(QMUpdateController::create(environment));
        },
        addUpdaterDefaults,
        [defaults] {
            return std::make_unique<PreferencesWindowController>(
                defaults, MonitorDeviceSource::standard(), std::make_shared<SystemAudioLoopbackDriver>());
        },
        // Puts the user's output device back before the process ends.
        [] { SystemAudio::shared().stopRecordingSystemAudioAtTermination(); },
        m_exit,
    };
}
