#include "platform/ui/ViewAnimator.h"

#include "platform/ui/AnimationContext.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <cmath>

namespace platform {

namespace {

const char* const FadeName = "qmo_viewAnimatorFade";

// The running fade of one view, a child of the view; it goes when the fade ends.
class Fade : public QObject {
public:
    explicit Fade(QWidget& view)
        : QObject(&view)
        , m_view(&view)
        , m_effect(new QGraphicsOpacityEffect(&view))
        , m_animation(new QPropertyAnimation(m_effect, "opacity", this))
    {
        setObjectName(FadeName);
        m_effect->setOpacity(view.isHidden() ? 0.0 : 1.0);
        view.setGraphicsEffect(m_effect); // the view owns the effect from here
        // Queued: the effect the animation drives goes away with the fade.
        connect(m_animation, &QPropertyAnimation::finished, this, &Fade::finish, Qt::QueuedConnection);
    }

    static Fade* of(const QWidget& view)
    {
        return view.findChild<Fade*>(FadeName, Qt::FindDirectChildrenOnly);
    }

    bool hides() const { return m_hides; }

    void run(bool hide, std::chrono::milliseconds duration)
    {
        m_hides = hide;
        m_animation->stop();
        if (!hide)
            m_view->show();
        const double target = hide ? 0.0 : 1.0;
        // A turn mid-way takes the time that is left of the way back.
        const double distance = std::abs(target - m_effect->opacity());
        m_animation->setDuration(int(double(duration.count()) * distance));
        m_animation->setStartValue(m_effect->opacity());
        m_animation->setEndValue(target);
        m_animation->start();
    }

    // Ends the fade where it was going, at once.
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_animation->stop();
        setObjectName(QString());           // no longer the view's fade
        m_view->setGraphicsEffect(nullptr); // deletes the effect
        m_view->setHidden(m_hides);
        deleteLater();
    }

private:
    QWidget* m_view;
    QGraphicsOpacityEffect* m_effect;
    QPropertyAnimation* m_animation;
    bool m_hides = false;
    bool m_done = false;
};

} // namespace

void ViewAnimator::setHidden(QWidget& view, bool hidden)
{
    Fade* fade = Fade::of(view);
    const std::chrono::milliseconds duration = AnimationContext::scaled(FadeDuration);
    // Nothing to see fade: a window, or a view whose window is not on screen.
    if (duration.count() == 0 || view.isWindow() || !view.window()->isVisible()) {
        if (fade)
            fade->finish();
        view.setHidden(hidden);
        return;
    }
    if (fade) {
        if (fade->hides() != hidden)
            fade->run(hidden, duration);
        return;
    }
    if (view.isHidden() == hidden)
        return;
    (new Fade(view))->run(hidden, duration);
}

bool ViewAnimator::isFading(const QWidget& view)
{
    return Fade::of(view) != nullptr;
}

} // namespace platform
