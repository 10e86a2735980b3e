/*
 * Loads a pattern once at construction and fills the area to be repainted with it; while the image
 * is null, painting does nothing.
 */
#include "app/canvas/CanvasBackgroundView.h"

#include "platform/core/Bundle.h"

#include <QPaintEvent>
#include <QPainter>

CanvasBackgroundView::CanvasBackgroundView(QWidget* parent)
    : QWidget(parent)
{
    if (const auto path = platform::Bundle::main().pathForResource(QStringLiteral("CanvasBackground"),
                                                                   QStringLiteral("png")))
        m_pattern = QImage(*path);
}

void CanvasBackgroundView::setPattern(const QImage& pattern)
{
    m_pattern = pattern;
    update();
}

void CanvasBackgroundView::paintEvent(QPaintEvent* event)
{
    if (m_pattern.isNull())
        return;
    QPainter painter(this);
    // The brush's tiles start at the widget's origin, not at the rectangle's corner, so partial
    // repaints join up seamlessly.
    painter.fillRect(event->rect(), QBrush(m_pattern));
}
