#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace platform {

// The one action of a control and the object it acts for. Setting an action replaces the one before,
// so a control never has two; once its target is destroyed the action is dropped and never runs. An
// action without a target (a null one) runs for as long as it is set.
//
// Threads: main thread only.
class TargetAction {
public:
    void set(QObject* target, std::function<void()> action);
    void clear();
    QObject* target() const { return m_target; }
    bool isSet() const;
    // Runs the action; a send from inside the action itself (a refresh that comes back to the control)
    // is dropped. Says whether the action ran.
    bool send();

private:
    QPointer<QObject> m_target;
    bool m_hasTarget = false;
    std::function<void()> m_action;
    bool m_sending = false;
};

} // namespace platform
