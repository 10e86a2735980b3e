/*
 * Loads a view on first use and turns its show and hide events into the appearance callbacks.
 * setView() puts an event filter on the view, and eventFilter() calls viewWillAppear() directly
 * but queues viewDidAppear().
 */
#include "platform/ui/ViewController.h"

#include <QEvent>

namespace platform {

ViewController::ViewController(QObject* parent)
    : QObject(parent)
{}

ViewController::~ViewController()
{
    // The QPointer is null when a container has already deleted the view, so nothing is deleted
    // twice.
    if (m_view) {
        m_view->removeEventFilter(this);
        delete m_view.data();
    }
}

QWidget* ViewController::view()
{
    if (!m_loaded) {
        // Set before loadView(), so that a view() call from inside it does not load again.
        m_loaded = true;
        loadView();
        if (!m_view)
            setView(new QWidget);
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(QWidget* view)
{
    if (view == m_view)
        return;
    if (m_view) {
        m_view->removeEventFilter(this);
        delete m_view.data();
    }
    m_view = view;
    m_loaded = true;
    if (view)
        view->installEventFilter(this);
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Show && !event->spontaneous()) {
        // Shown, hidden and shown again before the queue runs, the counter goes 1, 2, 3: the call
        // queued with 1 does nothing and the one with 3 reports.
        const unsigned showing = ++m_showing;
        viewWillAppear();
        QMetaObject::invokeMethod(
            this,
            [this, showing] {
                if (showing == m_showing && m_view && m_view->isVisible())
                    viewDidAppear();
            },
            Qt::QueuedConnection);
    } else if (watched == m_view && event->type() == QEvent::Hide && !event->spontaneous()) {
        ++m_showing;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
