/*
 * Builds the menus on a window's menu bar and keeps each item's action name in its object name.
 * That name is looked up along the responder chain both to show an item and to run it, so the menu
 * holds no command logic of its own. Menu openings and focus changes lead to validateItems(). A
 * triggered item goes through trigger(), which validates again, performs the action and then
 * refreshes the items.
 */
#include "app/ApplicationMenu.h"

#include "app/ActionResponder.h"
#include "platform/core/Localization.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

using platform::localized;

namespace {

// Qt binds Preferences on macOS and KDE only; elsewhere Ctrl+, is what desktop applications use.
QKeySequence preferencesShortcut()
{
    const QKeySequence platform(QKeySequence::Preferences);
    return platform.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Comma) : platform;
}

} // namespace

// The chain holds plain pointers that are not owned here, so the responders must stay alive for as
// long as the menu can validate or trigger. Null entries are allowed and skipped.
ApplicationMenu::ApplicationMenu(QMenuBar* menuBar, QList<ActionResponder*> chain, bool withRecordingMenu)
    : QObject(menuBar)
    , m_chain(std::move(chain))
{
    QMenu* application = menuBar->addMenu(QStringLiteral("Quillmote Orvanta"));
    // The action string is the key that item() and the responders compare exactly, trailing colon
    // included.
    addItem(application, localized("New Session"), QStringLiteral("newSession:"), QKeySequence::New);
    application->addSeparator();
    addItem(application, localized("Preferences\u2026"), QStringLiteral("showPreferences:"),
            preferencesShortcut());
    addItem(application, localized("Check for Updates\u2026"), QStringLiteral("checkForUpdates:"), {});
    addItem(application, localized("Quillmote Orvanta Help"), QStringLiteral("showHelp:"),
            QKeySequence::HelpContents);
    application->addSeparator();
    addItem(application, localized("Quit Quillmote Orvanta"), QStringLiteral("terminate:"),
            QKeySequence::Quit);
    connect(application, &QMenu::aboutToShow, this, &ApplicationMenu::validateItems);
    if (withRecordingMenu) {
        QMenu* recording = menuBar->addMenu(localized("Recording"));
        addItem(recording, localized("Start Recording"), QStringLiteral("toggleRecording:"),
                QKeySequence(Qt::CTRL | Qt::Key_R));
        addItem(recording, localized("Stop Recording"), QStringLiteral("stopRecording:"),
                QKeySequence(Qt::CTRL | Qt::Key_Period));
        connect(recording, &QMenu::aboutToShow, this, &ApplicationMenu::validateItems);
    }
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ApplicationMenu::validateItems);
    // A new QAction is enabled by default, so the first validation has to follow the last
    // addItem().
    validateItems();
}

QAction* ApplicationMenu::addItem(QMenu* menu, const QString& title, const QString& action,
                                  const QKeySequence& shortcut)
{
    QAction* item = menu->addAction(title);
    item->setObjectName(action);
    item->setShortcut(shortcut);
    // The action is captured by value because the parameter refers to the caller's temporary. With
    // this object as context, the connection ends when it is destroyed.
    connect(item, &QAction::triggered, this, [this, action] { trigger(action); });
    m_items.append(item);
    return item;
}

QAction* ApplicationMenu::item(const QString& action) const
{
    for (QAction* item : m_items)
        if (item->objectName() == action)
            return item;
    return nullptr;
}

ActionResponder* ApplicationMenu::responderFor(const QString& action) const
{
    // The first responder that knows the action decides, even if it then disables the item; those
    // behind it are not asked.
    for (ActionResponder* responder : m_chain)
        if (responder && responder->respondsToAction(action))
            return responder;
    return nullptr;
}

void ApplicationMenu::validateItems()
{
    for (QAction* item : m_items) {
        ActionResponder* responder = responderFor(item->objectName());
        const auto validation = responder ? responder->validateUserInterfaceItem(item->objectName(), true)
                                          : ActionResponder::Validation{};
        item->setEnabled(validation.enabled);
        // Without a title from the responder the item keeps its present text, including one set by
        // an earlier validation.
        if (validation.title)
            item->setText(*validation.title);
    }
}

void ApplicationMenu::trigger(const QString& action)
{
    // A shortcut can run an item whose menu has not been opened since the state changed: ask again.
    ActionResponder* responder = responderFor(action);
    if (responder && responder->validateUserInterfaceItem(action, true).enabled)
        responder->performAction(action);
    // Runs even when nothing was performed, so an item that was refused shows its current state.
    validateItems();
}
