/*
 * Paints a layer tree into a widget and repaints it while something in it animates. A change in
 * the tree reaches treeChanged(), which schedules a paint and starts or stops the timer; timer
 * ticks schedule further paints, and each paint checks again whether the timer is needed. The
 * constructor sets a root layer, and setRootLayer() replaces null with an empty one, so the other
 * methods use it unchecked.
 */
#include "platform/ui/LayerView.h"

#include <QPainter>
#include <QResizeEvent>

namespace platform {

namespace {
constexpr int frameIntervalMilliseconds = 16;
}

LayerView::LayerView(QWidget* parent, const HostClock& clock)
    : QWidget(parent)
    , m_clock(clock)
{
    // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animationTimer.setInterval(frameIntervalMilliseconds);
    connect(&m_animationTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setRootLayer(std::make_shared<Layer>());
}

LayerView::~LayerView()
{
    // The root layer is shared and may outlive the view, while its handler captures this.
    m_rootLayer->setChangeHandler({});
}

void LayerView::setRootLayer(std::shared_ptr<Layer> layer)
{
    if (m_rootLayer)
        m_rootLayer->setChangeHandler({});
    m_rootLayer = layer ? std::move(layer) : std::make_shared<Layer>();
    // Fitted before the handler is set, so that this does not call treeChanged() yet.
    m_rootLayer->setFrame(QRectF(QPointF(0, 0), size()));
    m_rootLayer->setChangeHandler([this] { treeChanged(); });
    treeChanged();
}

void LayerView::treeChanged()
{
    update();
    updateAnimationTimer(Animation::currentMediaTime(m_clock));
}

void LayerView::updateAnimationTimer(double time)
{
    if (!m_rootLayer->isAnimating(time))
        m_animationTimer.stop();
    else if (!m_animationTimer.isActive())
        m_animationTimer.start();
}

void LayerView::paintEvent(QPaintEvent*)
{
    const double time = Animation::currentMediaTime(m_clock);
    m_rootLayer->removeCompletedAnimations(time);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-m_rootLayer->frame().topLeft());
    m_rootLayer->render(painter, time);
    updateAnimationTimer(time);
}

void LayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_rootLayer->setFrame(QRectF(QPointF(0, 0), event->size()));
    if (m_layoutHandler)
        m_layoutHandler();
}

} // namespace platform
