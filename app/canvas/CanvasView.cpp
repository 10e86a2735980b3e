/*
 * Joins the layer tree to a widget and reports the size at which it is visible. Show, hide and
 * resize events all lead to updateShownSize, which emits only when the result differs from the
 * last one reported.
 */
#include "app/canvas/CanvasView.h"

#include "platform/core/UserDefaults.h"

#include <QResizeEvent>

CanvasView::CanvasView(QWidget* parent)
    : CanvasView(*platform::UserDefaults::standard(),
                 CaptureCountdownLayerController::Environment::standard(), parent)
{}

// The base view and the layer manager receive the same clock, so both work on one time line.
CanvasView::CanvasView(const platform::UserDefaults& defaults,
                       CaptureCountdownLayerController::Environment environment, QWidget* parent)
    : platform::LayerView(parent, *environment.clock)
    , m_layerManager(defaults, environment)
{
    setRootLayer(m_layerManager.rootLayer());
    setLayoutHandler([this] { m_layerManager.layoutSublayersOfLayer(*m_layerManager.rootLayer()); });
}

CanvasView::~CanvasView()
{
    // Receivers that were told a size hear an empty one before the view is gone.
    if (!m_shownSize.isEmpty())
        emit shownSizeChanged(QSize());
}

void CanvasView::showEvent(QShowEvent* event)
{
    platform::LayerView::showEvent(event);
    updateShownSize();
}

void CanvasView::hideEvent(QHideEvent* event)
{
    platform::LayerView::hideEvent(event);
    updateShownSize();
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    platform::LayerView::resizeEvent(event);
    updateShownSize();
}

void CanvasView::updateShownSize()
{
    // Minimising sends a hide event but leaves the widgets visible.
    const bool onScreen = isVisible() && !window()->isMinimized();
    // A 640x360 view at a pixel ratio of 1.5 reports 960x540.
    const QSize size = onScreen ? (QSizeF(this->size()) * devicePixelRatioF()).toSize() : QSize();
    if (size == m_shownSize)
        return;
    // Stored before emitting, so a slot that calls shownSize() reads the new value.
    m_shownSize = size;
    emit shownSizeChanged(m_shownSize);
}
