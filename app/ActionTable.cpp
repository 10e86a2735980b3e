/*
 * Looks actions up by exact name in a list and runs or validates the match through its stored
 * callbacks.
 */
#include "app/ActionTable.h"

#include "app/SessionLogging.h"

ActionTable::ActionTable(QList<Action> actions)
    : m_actions(std::move(actions))
{}

QStringList ActionTable::names() const
{
    QStringList names;
    for (const Action& action : m_actions)
        names.append(action.name);
    return names;
}

// The first match wins, so a later entry with the same name is not reached. The pointer leads into
// m_actions and must not outlive the table.
const ActionTable::Action* ActionTable::find(const QString& name) const
{
    for (const Action& action : m_actions)
        if (action.name == name)
            return &action;
    return nullptr;
}

bool ActionTable::contains(const QString& name) const
{
    return find(name) != nullptr;
}

ActionResponder::Validation ActionTable::validate(const QString& name, bool isMenuItem) const
{
    const Action* action = find(name);
    if (!action)
        return {};
    // Calling an empty std::function would throw, hence the test.
    return action->validate ? action->validate(isMenuItem) : ActionResponder::Validation{true, std::nullopt};
}

void ActionTable::perform(const QString& name, const Sender& sender) const
{
    if (const Action* action = find(name))
        action->perform(sender);
    else
        qCWarning(lcSession) << "No such action here:" << name;
}
