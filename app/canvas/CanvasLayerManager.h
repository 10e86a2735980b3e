#pragma once

#include "app/canvas/CaptureCountdownLayerController.h"

#include <QImage>
#include <memory>
#include <optional>

namespace platform {
class Layer;
}

// The canvas's layer tree: the black root holds the camera picture, which holds, from bottom to top,
// the countdown, a white flash and the pause bezel. The session window hands it frames, shows and hides
// the bezel, flashes and starts the countdown; the manager lays the overlays out when the root's size
// changes. Layout takes effect at once: the layers have no implicit animations.
//
// Threads: main thread only.
class CanvasLayerManager {
public:
    static constexpr double pausedLayerSize = 190.0;

    // Without a `pauseBezel`, the bundle's is read when the bezel is first shown: decoding it takes
    // longer than the rest of the canvas, and the launch does not need it.
    explicit CanvasLayerManager(const platform::UserDefaults& defaults,
                                CaptureCountdownLayerController::Environment environment =
                                    CaptureCountdownLayerController::Environment::standard(),
                                std::optional<QImage> pauseBezel = std::nullopt);

    const std::shared_ptr<platform::Layer>& rootLayer() const { return m_rootLayer; }
    const std::shared_ptr<platform::Layer>& previewLayer() const { return m_previewLayer; }
    const std::shared_ptr<platform::Layer>& flashLayer() const { return m_flashLayer; }
    const std::shared_ptr<platform::Layer>& pausedLayer() const { return m_pausedLayer; }
    CaptureCountdownLayerController& countdownController() { return m_countdownController; }

    // The camera's newest frame, shown scaled to fit.
    void showFrame(const QImage& frame);
    // Shows or hides the pause bezel, at once.
    void setPausedBezelVisible(bool visible);
    // One white flash; a second one within its 0.2 s replaces the first.
    void flash();
    void layoutSublayersOfLayer(const platform::Layer& layer);

    // The bundle image "PauseBezel", or a null image when it is missing.
    static QImage standardPauseBezel();

private:
    const platform::HostClock& m_clock;
    std::shared_ptr<platform::Layer> m_rootLayer;
    std::shared_ptr<platform::Layer> m_previewLayer;
    std::shared_ptr<platform::Layer> m_flashLayer;
    std::shared_ptr<platform::Layer> m_pausedLayer;
    bool m_pauseBezelRead = false;
    CaptureCountdownLayerController m_countdownController;
};
