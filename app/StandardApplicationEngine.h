#pragma once

#include "app/ApplicationEngine.h"

#include <memory>

class SystemAudioInstallOffer;

// The application's engine on the real recording engine, devices, sound server, media framework and
// update framework: what the engine module hands the application (see ApplicationEngine).
//
// Threads: main thread only.
class StandardApplicationEngine final : public ApplicationEngine {
public:
    StandardApplicationEngine();
    ~StandardApplicationEngine() override;

    std::unique_ptr<SessionControlling> makeSession(CapturePreview& preview) override;
    std::unique_ptr<CountdownSoundPlaying>
    makeCountdownSound(const CaptureCountdownLayerController::Environment& environment) override;
    std::unique_ptr<ViewingWindow>
    makeViewingWindow(const ViewingWindowController::Presenters& presenters) override;
    void loadPlayerView() override;
    void loadPlayer() override;
    SystemAudioOffer& loopbackOffer() override;
    std::unique_ptr<UpdateControlling> makeUpdateController(ZQUpdateAppTermination& termination) override;
    void addUpdaterDefaults(QVariantMap& defaults) override;
    std::unique_ptr<PreferencesWindowController>
    makePreferences(std::shared_ptr<platform::UserDefaults> defaults) override;
    void stopSystemAudio() override;

private:
    std::unique_ptr<SystemAudioInstallOffer> m_loopbackOffer;
};
