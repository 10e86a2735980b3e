/*
 * Shows a frame window beside a rectangle of a view and reports once when it goes away. show()
 * moves the frame under the view's window, positions it and sets m_shown. From then on either a
 * hide, seen by the event filter, or the frame's destruction leads to didClose(), and clearing
 * m_shown there keeps the two from both reporting. The window owns the frame meanwhile and may
 * delete it, so it is held by a QPointer and tested before use.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/AnimationContext.h"

#include <QEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace platform {

namespace {

// QRect::right() and bottom() name the last pixel inside, hence the + 1: a target at x 100, 40
// wide, has right() 139 and the popover starts at 140. Popover and target touch without
// overlapping.
QPoint onEdge(const QRect& target, const QSize& size, Qt::Edge edge)
{
    switch (edge) {
    case Qt::TopEdge:
        return {target.center().x() - size.width() / 2, target.top() - size.height()};
    case Qt::BottomEdge:
        return {target.center().x() - size.width() / 2, target.bottom() + 1};
    case Qt::LeftEdge:
        return {target.left() - size.width(), target.center().y() - size.height() / 2};
    case Qt::RightEdge:
        return {target.right() + 1, target.center().y() - size.height() / 2};
    }
    return target.topLeft();
}

Qt::Edge opposite(Qt::Edge edge)
{
    switch (edge) {
    case Qt::TopEdge:
        return Qt::BottomEdge;
    case Qt::BottomEdge:
        return Qt::TopEdge;
    case Qt::LeftEdge:
        return Qt::RightEdge;
    case Qt::RightEdge:
        break;
    }
    return Qt::LeftEdge;
}

} // namespace

Popover::Popover(QObject* parent)
    : QObject(parent)
    , m_frame(new QFrame(nullptr, Qt::Popup))
    , m_frameObject(m_frame.data())
{
    m_frame->setFrameShape(QFrame::StyledPanel);
    // Closing must only hide the frame, since the same one is shown again later.
    m_frame->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Catches each hide of the frame, whether close() or the popup itself caused it.
    m_frame->installEventFilter(this);
    // A window that takes the shown popover along closes it as well.
    connect(m_frame, &QObject::destroyed, this, [this] {
        if (m_shown)
            didClose();
    });
}

Popover::~Popover()
{
    // Deleting a shown frame would otherwise reach didClose() through the filter or the destroyed
    // signal, and run the close handler from inside this destructor.
    if (m_frame) {
        m_frame->removeEventFilter(this);
        m_frame->disconnect(this);
    }
    delete m_frame.data();
}

void Popover::setContentView(QWidget* view)
{
    // Setting the same view again must stop here, or the next step would delete the view about to
    // be added.
    if (!m_frame || view == m_contentView)
        return;
    delete m_contentView.data();
    m_contentView = view;
    if (view)
        m_frame->layout()->addWidget(view);
}

void Popover::setLightAppearance(bool light)
{
    m_lightAppearance = light;
    applyAppearance();
}

void Popover::applyAppearance()
{
    if (!m_frame)
        return;
    // Without the light appearance the palette stays empty, which clears colours set earlier and
    // lets the frame inherit its own again.
    QPalette palette;
    if (m_lightAppearance) {
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
    }
    m_frame->setPalette(palette);
    m_frame->setAutoFillBackground(m_lightAppearance);
}

void Popover::show(const QRect& rect, QWidget* view, Qt::Edge preferredEdge)
{
    if (m_shown || !view || !m_frame)
        return;
    // A child of the view's window while shown, so that it stays over that window.
    m_frame->setParent(view->window(), Qt::Popup);
    applyAppearance();
    // The size has to be settled first, because the position is worked out from it.
    m_frame->adjustSize();
    const QRect target(view->mapToGlobal(rect.topLeft()), rect.size());
    const QScreen* screen = view->screen();
    m_frame->move(
        position(target, m_frame->size(), preferredEdge, screen ? screen->availableGeometry() : QRect()));
    // Set only after setParent(), which hides a widget, so that just a hide from here on counts as
    // a close.
    m_shown = true;
    const std::chrono::milliseconds fade = AnimationContext::scaled(FadeInDuration);
    if (m_animates && fade.count() > 0) {
        m_frame->setWindowOpacity(0.0);
        // No start value is given, so the fade begins at the opacity of 0 set above. The frame
        // owns the animation, which therefore cannot outlive it.
        auto* animation = new QPropertyAnimation(m_frame, "windowOpacity", m_frame);
        animation->setDuration(int(fade.count()));
        animation->setEndValue(1.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_frame->setWindowOpacity(1.0);
    }
    m_frame->show();
}

void Popover::close()
{
    // Only hides; the event filter sees the Hide event and does the rest.
    if (m_frame && m_shown)
        m_frame->hide();
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && m_shown && watched == m_frameObject)
        didClose();
    return QObject::eventFilter(watched, event);
}

void Popover::didClose()
{
    // Cleared first, so that a later hide or destruction of the frame is not reported again. If
    // the popover is shown anew before the queued step runs, that step finds m_shown set and
    // leaves the frame with its window.
    m_shown = false;
    // Off the window again once hidden, so that the window's end does not take the content along.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_frame && !m_shown)
                m_frame->setParent(nullptr, Qt::Popup);
        },
        Qt::QueuedConnection);
    m_closed.send();
}

QPoint Popover::position(const QRect& target, const QSize& size, Qt::Edge preferredEdge, const QRect& screen)
{
    QPoint place = onEdge(target, size, preferredEdge);
    if (screen.isEmpty())
        return place;
    // The other edge is taken only if the whole popover fits there. On a 1920 x 1080 screen, a 200
    // x 150 popover below a target at (100, 1000) of 40 x 20 would start at y 1020 and end past
    // 1080, so it goes above, at y 850.
    if (!screen.contains(QRect(place, size))) {
        const QPoint other = onEdge(target, size, opposite(preferredEdge));
        if (screen.contains(QRect(other, size)))
            place = other;
    }
    // Along the edge it slides to stay on the screen.
    place.setX(qBound(screen.left(), place.x(), qMax(screen.left(), screen.right() + 1 - size.width())));
    // qMax keeps the upper bound from falling below the lower one: a popover 1200 high on a screen
    // of 1080 gets 0 instead of -120 and is pinned to the top.
    place.setY(qBound(screen.top(), place.y(), qMax(screen.top(), screen.bottom() + 1 - size.height())));
    return place;
}

} // namespace platform
