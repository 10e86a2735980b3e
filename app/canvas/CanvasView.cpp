#include "app/canvas/CanvasView.h"

#include "platform/core/UserDefaults.h"

CanvasView::CanvasView(QWidget* parent)
    : CanvasView(*platform::UserDefaults::standard(),
                 CaptureCountdownLayerController::Environment::standard(), parent)
{}

CanvasView::CanvasView(const platform::UserDefaults& defaults,
                       CaptureCountdownLayerController::Environment environment, QWidget* parent)
    : platform::LayerView(parent, *environment.clock)
    , m_layerManager(defaults, environment)
{
    setRootLayer(m_layerManager.rootLayer());
    setLayoutHandler([this] { m_layerManager.layoutSublayersOfLayer(*m_layerManager.rootLayer()); });
}
