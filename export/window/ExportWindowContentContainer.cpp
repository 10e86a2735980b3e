/*
 * Accepts the mouse presses that reach the container, which stops Qt from passing them on to its
 * parent.
 */
#include "export/window/ExportWindowContentContainer.h"

#include <QMouseEvent>

ExportWindowContentContainer::ExportWindowContentContainer(QWidget* parent)
    : QWidget(parent)
{}

void ExportWindowContentContainer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}
