#pragma once

#include "app/canvas/CanvasLayerManager.h"
#include "platform/ui/LayerView.h"

// The live camera picture with its overlays: a layer view whose tree is its layer manager's. It says
// at which size it is on screen, so that frames are made at that size and only while it shows them.
//
// Threads: main thread only; shownSizeChanged is emitted there.
class CanvasView : public platform::LayerView {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);
    CanvasView(const platform::UserDefaults& defaults,
               CaptureCountdownLayerController::Environment environment, QWidget* parent = nullptr);

    ~CanvasView() override;

    CanvasLayerManager& layerManager() { return m_layerManager; }
    // Its size in device pixels while it is on screen; empty while it is not.
    QSize shownSize() const { return m_shownSize; }

signals:
    void shownSizeChanged(const QSize& size);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShownSize();

    QSize m_shownSize;
    CanvasLayerManager m_layerManager;
};
