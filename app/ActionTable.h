#pragma once

#include "app/ActionResponder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// A window's actions by name ("toggleRecording:"), each with what it does and, for one that is not
// simply enabled, when it is and how its menu item is titled now. The one place a window dispatches
// and validates its actions.
//
// Threads: main thread only.
class ActionTable {
public:
    // What the control that sent the action carries: a menu item's represented object, a slider's tag
    // and value.
    struct Sender {
        QVariant representedObject;
        int tag = 0;
        float value = 0.0f;
    };

    struct Action {
        QString name;
        std::function<void(const Sender&)> perform;
        // None: enabled, with its title as it is.
        std::function<ActionResponder::Validation(bool isMenuItem)> validate = {};
    };

    explicit ActionTable(QList<Action> actions);

    QStringList names() const;
    bool contains(const QString& name) const;
    // Disabled for an action the table does not have.
    ActionResponder::Validation validate(const QString& name, bool isMenuItem) const;
    // Does nothing for an action the table does not have.
    void perform(const QString& name, const Sender& sender) const;
    void perform(const QString& name) const { perform(name, Sender()); }

private:
    const Action* find(const QString& name) const;

    QList<Action> m_actions;
};
