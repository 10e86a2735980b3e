/*
 * Keeps the current step and turns each button press into an action for the window. The first step
 * leads back to a cancel and on to the settings. The second leads back to the first step and on to
 * the destination question, which leaves the step unchanged, so a cancelled save panel returns the
 * user to the settings.
 */
#include "export/window/ExportWindowModel.h"

#include <QCoreApplication>

ExportWindowModel::Action ExportWindowModel::goBack()
{
    if (m_step == Step::info)
        return Action::cancel;
    m_step = Step::info;
    return Action::showInfo;
}

ExportWindowModel::Action ExportWindowModel::goNext()
{
    if (m_step == Step::settings)
        return Action::askForDestination;
    m_step = Step::settings;
    return Action::showSettings;
}

QString ExportWindowModel::backButtonTitle(Step step)
{
    return step == Step::info
               ? QCoreApplication::translate("ExportWindowController", "Cancel",
                                             "Export window Cancel button")
               : QCoreApplication::translate("ExportWindowController", "Back", "Export window Back button");
}

// With the extension "mov", "a/b:c" becomes "a-b-c.mov", while "" and ".x" both become
// "Untitled.mov"; a leading dot replaces the whole name and is not just stripped.
QString ExportWindowModel::proposedFileName(const QString& name, const QString& extension)
{
    QString safe = name;
    for (const QChar separator : {QChar(':'), QChar('/'), QChar(u'\0')})
        safe.replace(separator, QChar('-'));
    if (safe.isEmpty() || safe.startsWith('.'))
        safe = QStringLiteral("Untitled");
    return safe + '.' + extension;
}
