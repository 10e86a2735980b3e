/*
 * Maps the three states onto Qt's check states and sends the action from clicked, which
 * setCheckState() does not emit. On a click Qt calls nextCheckState() first, so the action already
 * sees the new state.
 */
#include "platform/ui/CheckBox.h"

namespace platform {

CheckBox::CheckBox(QWidget* parent)
    : CheckBox(QString(), parent)
{}

CheckBox::CheckBox(const QString& title, QWidget* parent)
    : QCheckBox(title, parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] { sendAction(); });
}

CheckBox::State CheckBox::state() const
{
    switch (checkState()) {
    case Qt::Checked:
        return State::On;
    case Qt::PartiallyChecked:
        return State::Mixed;
    case Qt::Unchecked:
        break;
    }
    return State::Off;
}

void CheckBox::setState(State state)
{
    // Tristate is on only while the state is mixed.
    setTristate(state == State::Mixed);
    setCheckState(state == State::On      ? Qt::Checked
                  : state == State::Mixed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
}

// Replaces Qt's own cycle, which on a tristate box would pass through the mixed state.
void CheckBox::nextCheckState()
{
    setState(state() == State::On ? State::Off : State::On);
}

} // namespace platform
