/*
 * Runs a dialog as a sheet and reports its result once. beginSheet() stores the window and the
 * completion, and either of them marks a running sheet; endSheet() and done() both lead to the
 * same ending.
 */
#include "platform/ui/Panel.h"

#include "platform/ui/ModalResponse.h"

namespace platform {

Panel::Panel(QWidget* parent)
    : QDialog(parent)
{}

void Panel::beginSheet(QWidget* window, std::function<void(int)> completion)
{
    if (m_sheetParent)
        endSheet(ModalResponse::Cancel);
    m_sheetParent = window;
    m_completion = std::move(completion);
    if (window && parentWidget() != window)
        setParent(window, windowFlags() | Qt::Sheet);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    open();
}

void Panel::endSheet(int returnCode)
{
    // The window is null for a sheet begun without one or when it has been destroyed; the
    // completion then still marks the sheet.
    if (!m_sheetParent && !m_completion)
        return;
    m_sheetParent = nullptr;
    // Cleared before the call, so that the completion can begin another sheet on this panel.
    auto completion = std::exchange(m_completion, nullptr);
    QDialog::done(returnCode);
    if (completion)
        completion(returnCode);
}

void Panel::done(int returnCode)
{
    if (m_sheetParent || m_completion)
        endSheet(returnCode); // Rejected is Cancel, Accepted is OK
    else
        QDialog::done(returnCode);
}

} // namespace platform
