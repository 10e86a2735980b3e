#pragma once

#include "app/canvas/CanvasLayerManager.h"
#include "platform/ui/LayerView.h"

// The live camera picture with its overlays: a layer view whose tree is its layer manager's.
//
// Threads: main thread only.
class CanvasView : public platform::LayerView {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);
    CanvasView(const platform::UserDefaults& defaults,
               CaptureCountdownLayerController::Environment environment, QWidget* parent = nullptr);

    CanvasLayerManager& layerManager() { return m_layerManager; }

private:
    CanvasLayerManager m_layerManager;
};
