/*
 * Paints the widget's background in one of two forms, chosen by a flag whose setter schedules a
 * repaint. Both forms fill with vertical grey gradients built by the same helper, so paintEvent()
 * supplies only rectangles and grey levels. The widget keeps no other state, and each paint works
 * from its current size.
 */
#include "app/session/ToolbarStatusView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

// A gradient at 90 degrees runs from the bottom edge up, at 270 degrees from the top edge down.
QLinearGradient upward(const QRectF& rect, double bottom, double top)
{
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setColorAt(0, grey(bottom));
    gradient.setColorAt(1, grey(top));
    return gradient;
}

QPainterPath rounded(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 3, 3);
    return path;
}

} // namespace

ToolbarStatusView::ToolbarStatusView(QWidget* parent)
    : QWidget(parent)
{}

void ToolbarStatusView::setUsingSlimToolbar(bool slim)
{
    m_usingSlimToolbar = slim;
    update();
}

void ToolbarStatusView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double h = height();
    if (m_usingSlimToolbar) {
        // The bottom point row stays undrawn.
        painter.setClipRect(QRectF(0, 0, w, h - 1));
        // The band reaches one point past the top and bottom, so the gradient's end greys fall
        // outside the widget: at height 20 it runs from -1 to 21.
        const QRectF band(0, -1, w, h + 2);
        painter.fillRect(band, upward(band, 0.201, 0.172));
        painter.fillRect(QRectF(0, 0, 1, h), QColor(0, 0, 0, 128));
        painter.fillRect(QRectF(w - 1, 0, 1, h), QColor(0, 0, 0, 128));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0, 0, w, h);
    painter.fillPath(rounded(outer), upward(outer, 0.201, 0.172));
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    // Painted over the outer box and inset by 1 on each side, this leaves the darker fill showing
    // as a thin rim.
    painter.fillPath(rounded(inner), upward(inner, 0.26, 0.294));
}
