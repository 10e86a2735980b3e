/*
 * Builds the concrete objects behind the abstract types the application works with and forwards
 * the remaining calls to static or shared functions. The factory methods pass ownership to the
 * caller through unique_ptr and keep no reference to what they made. Only the loopback offer is
 * owned here: it is created with the engine and lent out by reference.
 */
#include "app/StandardApplicationEngine.h"

#include "app/UpdateControllerAdapter.h"
#include "app/canvas/CountdownSound.h"
#include "app/preferences/MonitorDeviceSource.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/systemaudio/SystemAudioInstallOffer.h"
#include "app/systemaudio/SystemAudioLoopbackDriver.h"
#include "app/update/QMUpdateController.h"
#include "app/update/QMUpdaterDefaults.h"
#include "recording/SessionController.h"
#include "recording/systemaudio/SystemAudio.h"

StandardApplicationEngine::StandardApplicationEngine()
    : m_loopbackOffer(std::make_unique<SystemAudioInstallOffer>())
{}

// Defined here because the header only forward-declares SystemAudioInstallOffer, and unique_ptr
// needs the complete type to delete it.
StandardApplicationEngine::~StandardApplicationEngine() = default;

std::unique_ptr<SessionControlling> StandardApplicationEngine::makeSession(CapturePreview& preview)
{
    SessionController::Environment environment;
    environment.startsCaptureOnFirstUse = true; // the window asks for it
    // A plain pointer without ownership: the caller must keep the preview alive for as long as the
    // session uses it.
    environment.preview = &preview;
    return std::make_unique<SessionController>(environment);
}

std::unique_ptr<CountdownSoundPlaying>
StandardApplicationEngine::makeCountdownSound(const CaptureCountdownLayerController::Environment& environment)
{
    return std::make_unique<CountdownSound>(environment.countSoundPath, environment.finalSoundPath,
                                            environment.soundDevice);
}

std::unique_ptr<ViewingWindow>
StandardApplicationEngine::makeViewingWindow(const ViewingWindowController::Presenters& presenters)
{
    return std::make_unique<ViewingWindowController>(presenters);
}

void StandardApplicationEngine::loadPlayerView()
{
    ViewingWindowController::loadPlayerView();
}

void StandardApplicationEngine::loadPlayer()
{
    ViewingWindowController::loadPlayer();
}

SystemAudioOffer& StandardApplicationEngine::loopbackOffer()
{
    // The reference is valid only while this engine exists.
    return *m_loopbackOffer;
}

std::unique_ptr<UpdateControlling>
StandardApplicationEngine::makeUpdateController(ZQUpdateAppTermination& termination)
{
    QMUpdateController::Environment environment;
    environment.termination = &termination;
    return std::make_unique<UpdateControllerAdapter>(QMUpdateController::create(environment));
}

// The leading :: in the body selects the free function; without it the name would find this method
// again and recurse without end.
void StandardApplicationEngine::addUpdaterDefaults(QVariantMap& defaults)
{
    ::addUpdaterDefaults(defaults);
}

std::unique_ptr<PreferencesWindowController>
StandardApplicationEngine::makePreferences(std::shared_ptr<platform::UserDefaults> defaults)
{
    // Each call makes a new driver and asks for the standard monitor source, while the defaults
    // object stays shared with the caller.
    return std::make_unique<PreferencesWindowController>(std::move(defaults), MonitorDeviceSource::standard(),
                                                         std::make_shared<SystemAudioLoopbackDriver>());
}

void StandardApplicationEngine::stopSystemAudio()
{
    SystemAudio::shared().stopRecordingSystemAudioAtTermination();
}
