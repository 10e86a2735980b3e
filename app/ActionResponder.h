#pragma once

#include <QString>
#include <optional>

// One link of a window's responder chain: the actions it handles, by name ("newSession:"), whether each
// is enabled now, and performing one. Menu items ask the chain in order, the window's controller first.
//
// Threads: main thread only.
class ActionResponder {
public:
    struct Validation {
        bool enabled = false;
        std::optional<QString> title; // a new title for a menu item, when it has one
        bool operator==(const Validation&) const = default;
    };

    virtual ~ActionResponder() = default;
    virtual bool respondsToAction(const QString& action) const = 0;
    virtual Validation validateUserInterfaceItem(const QString& action, bool isMenuItem) const = 0;
    virtual void performAction(const QString& action) = 0;
};
