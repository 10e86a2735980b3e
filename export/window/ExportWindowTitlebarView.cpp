/*
 * Moves the window when its strip is dragged with the left button, by the window system or by
 * hand.
 */
#include "export/window/ExportWindowTitlebarView.h"

#include <QMouseEvent>
#include <QWindow>

ExportWindowTitlebarView::ExportWindowTitlebarView(QWidget* parent)
    : QWidget(parent)
{}

void ExportWindowTitlebarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow* handle = window()->windowHandle();
    // When the system takes over the move, m_grab stays empty and later move events go to the base
    // class.
    if (handle && handle->startSystemMove())
        return;
    // Held at (510, 305) on a window at (400, 300), the grab is (110, 5); a pointer at (530, 315)
    // then moves the window to (420, 310).
    m_grab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void ExportWindowTitlebarView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grab) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    window()->move(event->globalPosition().toPoint() - *m_grab);
}

void ExportWindowTitlebarView::mouseReleaseEvent(QMouseEvent* event)
{
    m_grab.reset();
    QWidget::mouseReleaseEvent(event);
}
