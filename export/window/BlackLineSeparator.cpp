/*
 * Paints only the exposed rectangle in opaque black, so a partial redraw costs no more than it
 * needs.
 */
#include "export/window/BlackLineSeparator.h"

#include <QPaintEvent>
#include <QPainter>

BlackLineSeparator::BlackLineSeparator(QWidget* parent)
    : QWidget(parent)
{}

void BlackLineSeparator::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
