/*
 * Packs what the delegate needs into one value made of closures and borrowed pointers. The
 * closures that need the engine call module->engine() when they are run, so building the services
 * does not load the engine module. The pointers to the offer and the authorization stay valid for
 * as long as this object lives.
 */
#include "app/ApplicationServices.h"

#include "app/ApplicationEngine.h"
#include "app/EngineModule.h"
#include "app/UpdateControlling.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/session/DeferredSession.h"
#include "app/session/DeviceAccessAuthorization.h"
#include "app/systemaudio/DeferredSystemAudioOffer.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"

// The offer receives a function that finds the engine's own offer, not that offer itself, as
// fetching it here would load the module during launch.
ApplicationServices::ApplicationServices(std::function<void()> exit, EngineModule& module)
    : m_exit(std::move(exit))
    , m_module(module)
    , m_loopbackOffer(std::make_unique<DeferredSystemAudioOffer>(
          [&module]() -> SystemAudioOffer& { return module.engine().loopbackOffer(); }))
    , m_authorization(std::make_unique<DeviceAccessAuthorization>())
{}

// Defined here because the unique_ptr members need the complete types to delete their objects, and
// the header only declares them.
ApplicationServices::~ApplicationServices() = default;

AppDelegate::Services ApplicationServices::services() const
{
    auto defaults = platform::UserDefaults::standard();
    EngineModule* module = &m_module;
    // The entries are matched by position, so their order must follow that of
    // AppDelegate::Services.
    return {
        [module] {
            // The outer function makes the deferred session without touching the engine; the
            // engine is reached when the inner function runs.
            return std::make_unique<DeferredSession>(
                [module](CapturePreview& preview) { return module->engine().makeSession(preview); });
        },
        &platform::AlertPresenter::standard(),
        ViewingWindowController::Presenters::standard(),
        m_loopbackOffer.get(),
        m_authorization.get(),
        defaults,
        &platform::Bundle::main(),
        [module](ZQUpdateAppTermination& termination) {
            return module->engine().makeUpdateController(termination);
        },
        [module](QVariantMap& registered) { module->engine().addUpdaterDefaults(registered); },
        [module, defaults] { return module->engine().makePreferences(defaults); },
        // Nothing to put back when the engine never ran.
        [module] {
            // Asking engine() instead would load the whole module just to stop audio that was
            // never started.
            if (ApplicationEngine* engine = module->loadedEngine())
                engine->stopSystemAudio();
        },
        m_exit,
        [module](const ViewingWindowController::Presenters& presenters) {
            return module->engine().makeViewingWindow(presenters);
        },
        [module] { module->engine().loadPlayerView(); },
        [module] { module->engine().loadPlayer(); },
        [module](const CaptureCountdownLayerController::Environment& environment) {
            return module->engine().makeCountdownSound(environment);
        },
    };
}
