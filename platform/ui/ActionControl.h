#pragma once

#include "platform/ui/TargetAction.h"

#include <type_traits>

namespace platform {

// What the controls share: one target and one action, sent with the control as its sender, and only
// for the user's own input (a click, a key, the wheel, typing); selecting or setting a value in code
// sends nothing, so a refresh that selects what the settings hold never feeds back into itself.
// Setting an action replaces the one before.
//
// Threads: main thread only; the action runs there, while the input event is handled.
template <typename Control>
class ActionControl {
public:
    using Action = std::function<void(Control& sender)>;

    // The action runs for as long as the target lives; a null target is no target (and no tie).
    void setAction(QObject* target, Action action)
    {
        if (!action) {
            m_action.clear();
            return;
        }
        m_action.set(target, [this, action = std::move(action)] { action(static_cast<Control&>(*this)); });
    }
    // A member of the target that takes the sender: `popup.setAction(handler, &Handler::sizeChanged)`.
    template <typename Target>
    void setAction(Target* target, void (Target::*method)(Control& sender))
    {
        static_assert(std::is_base_of_v<QObject, Target>, "a control's target is a QObject");
        setAction(target, [target, method](Control& sender) { (target->*method)(sender); });
    }
    void clearAction() { m_action.clear(); }
    QObject* target() const { return m_action.target(); }
    bool hasAction() const { return m_action.isSet(); }

protected:
    ActionControl() = default;
    ~ActionControl() = default;
    bool sendAction() { return m_action.send(); }

private:
    TargetAction m_action;
};

} // namespace platform
