#include "platform/ui/TargetAction.h"

namespace platform {

void TargetAction::set(QObject* target, std::function<void()> action)
{
    m_target = target;
    m_hasTarget = target != nullptr;
    m_action = std::move(action);
}

void TargetAction::clear()
{
    set(nullptr, {});
}

bool TargetAction::isSet() const
{
    return m_action && (!m_hasTarget || m_target);
}

bool TargetAction::send()
{
    if (m_sending || !isSet())
        return false;
    m_sending = true;
    // A copy: the action may set another one while it runs.
    const std::function<void()> action = m_action;
    action();
    m_sending = false;
    return true;
}

} // namespace platform
