#pragma once

#include "app/canvas/CaptureCountdownLayerController.h"
#include "app/viewing/ViewingWindowController.h"

#include <QVariantMap>
#include <memory>

class CapturePreview;
class PreferencesWindowController;
class SessionControlling;
class SystemAudioOffer;
class UpdateControlling;
class ZQUpdateAppTermination;

namespace platform {
class UserDefaults;
}

// What the application makes with the recording engine, the media framework, the sound server and the
// update framework behind it. Those libraries are a module of their own, loaded once the session
// window has painted (EngineModule); everything before that knows them only through this interface.
//
// Threads: main thread only.
class ApplicationEngine {
public:
    virtual ~ApplicationEngine() = default;

    // A session whose frames go to `preview`, which outlives it.
    virtual std::unique_ptr<SessionControlling> makeSession(CapturePreview& preview) = 0;
    virtual std::unique_ptr<CountdownSoundPlaying>
    makeCountdownSound(const CaptureCountdownLayerController::Environment& environment) = 0;
    virtual std::unique_ptr<ViewingWindow>
    makeViewingWindow(const ViewingWindowController::Presenters& presenters) = 0;
    virtual void loadPlayerView() = 0;
    virtual void loadPlayer() = 0;
    // The loopback driver as the session window offers it.
    virtual SystemAudioOffer& loopbackOffer() = 0;
    virtual std::unique_ptr<UpdateControlling> makeUpdateController(ZQUpdateAppTermination& termination) = 0;
    virtual void addUpdaterDefaults(QVariantMap& defaults) = 0;
    virtual std::unique_ptr<PreferencesWindowController>
    makePreferences(std::shared_ptr<platform::UserDefaults> defaults) = 0;
    // Puts the user's output device back before the process ends.
    virtual void stopSystemAudio() = 0;
};

// The module's one entry point, by this name.
extern "C" {
using ApplicationEngineEntry = ApplicationEngine* (*)();
}
inline constexpr const char* ApplicationEngineEntryName = "quillmoteApplicationEngine";
