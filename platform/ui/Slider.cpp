/*
 * Tells the user's changes of value from those made in code. Each input handler runs QSlider's own
 * handling with m_userInput raised, and valueDidChange(), called during it, sends the action only
 * then.
 */
#include "platform/ui/Slider.h"

namespace platform {

Slider::Slider(QWidget* parent)
    : Slider(Qt::Horizontal, parent)
{}

Slider::Slider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    connect(this, &QAbstractSlider::valueChanged, this, &Slider::valueDidChange);
}

template <typename Handling>
void Slider::asUserInput(Handling handling)
{
    // A count and not a flag, so that an event handled within another does not end the outer one's
    // state early.
    ++m_userInput;
    handling();
    --m_userInput;
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    asUserInput([&] { QSlider::mousePressEvent(event); });
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    asUserInput([&] { QSlider::mouseMoveEvent(event); });
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    asUserInput([&] { QSlider::mouseReleaseEvent(event); });
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    asUserInput([&] { QSlider::keyPressEvent(event); });
}

void Slider::wheelEvent(QWheelEvent* event)
{
    asUserInput([&] { QSlider::wheelEvent(event); });
}

void Slider::timerEvent(QTimerEvent* event)
{
    // The repeat of a mouse held down on the groove.
    asUserInput([&] { QSlider::timerEvent(event); });
}

void Slider::valueDidChange()
{
    // Zero here means that setValue() or a new range was called outside input handling.
    if (m_userInput > 0)
        sendAction();
}

} // namespace platform
