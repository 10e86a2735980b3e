#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class ActionResponder;
class QAction;
class QMenu;
class QMenuBar;

// The application's menu on a window's own menu bar (there is no global menu bar): New Session,
// Preferences, Check for Updates, Help and Quit, and for the session window the recording commands.
// Each item names its action; the responder chain decides whether it is enabled and what it is
// titled whenever that may have changed (the key window changes, validateItems() is called for a
// change of state, a menu opens, an item runs), so that a shortcut works exactly when its item is
// enabled: Qt never fires the shortcut of a disabled item.
//
// Threads: main thread only.
class ApplicationMenu : public QObject {
    Q_OBJECT
public:
    // The chain is asked in order; the menu bar owns this object.
    ApplicationMenu(QMenuBar* menuBar, QList<ActionResponder*> chain, bool withRecordingMenu);

    QList<QAction*> items() const { return m_items; }
    // The item with that action, or null.
    QAction* item(const QString& action) const;
    // What the chain says of each item now, as the menu shows it; call it when their state changes.
    void validateItems();

private:
    QAction* addItem(QMenu* menu, const QString& title, const QString& action, const QKeySequence& shortcut);
    ActionResponder* responderFor(const QString& action) const;
    void trigger(const QString& action);

    QList<ActionResponder*> m_chain;
    QList<QAction*> m_items;
};
