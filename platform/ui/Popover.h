#pragma once

#include "platform/ui/TargetAction.h"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <chrono>

namespace platform {

// A small window of content shown next to a rectangle of a view, on the preferred edge of it (the
// other edge when the screen has no room there). It is transient: a click anywhere outside it or the
// Escape key closes it. The content view is the popover's from setContentView() on and keeps what it
// holds from one showing to the next.
//
// The close handler runs once for each showing, however the popover closed. While shown the popover is
// a child of the view's window; a window destroyed then takes the popover's content with it.
//
// Threads: main thread only; the close handler runs there, after the popover is hidden.
class Popover : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds FadeInDuration{150};

    explicit Popover(QObject* parent = nullptr);
    ~Popover() override;

    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    // Opaque white with dark text whatever the application's colours (a light appearance).
    bool hasLightAppearance() const { return m_lightAppearance; }
    void setLightAppearance(bool light);
    // Fades in when shown (times the animation duration scale).
    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }

    // Does nothing while it is shown, or without a view.
    void show(const QRect& rect, QWidget* view, Qt::Edge preferredEdge);
    void close();
    bool isShown() const { return m_shown; }
    // The popover's own window, made with the popover.
    QFrame* frame() const { return m_frame; }

    // Replaces the handler before; it runs for as long as its target lives.
    void setCloseHandler(QObject* target, std::function<void()> handler)
    {
        m_closed.set(target, std::move(handler));
    }

    // Where a popover of that size goes for the rectangle (global coordinates) on the screen's area.
    static QPoint position(const QRect& target, const QSize& size, Qt::Edge preferredEdge,
                           const QRect& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void didClose();
    void applyAppearance();

    QPointer<QFrame> m_frame;
    // The frame as the object its events name: compared by address, so that an event sent while the
    // frame is being destroyed never casts the dying object.
    const QObject* m_frameObject = nullptr;
    QPointer<QWidget> m_contentView;
    TargetAction m_closed;
    bool m_lightAppearance = false;
    bool m_animates = true;
    bool m_shown = false;
};

} // namespace platform
