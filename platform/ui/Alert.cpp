/*
 * Fills in what an alert leaves open: indexes for new buttons, a localized default for the check
 * box title, and return codes counted up from ModalResponse::AlertFirstButton.
 */
#include "platform/ui/Alert.h"

#include "platform/core/Localization.h"
#include "platform/ui/ModalResponse.h"

namespace platform {

int Alert::addButton(const QString& title, const QKeySequence& keyEquivalent)
{
    m_buttons.append({title, keyEquivalent});
    return int(m_buttons.size()) - 1;
}

QString Alert::suppressionButtonTitle() const
{
    return m_suppressionButtonTitle.isEmpty() ? localized("Do not show this message again")
                                              : m_suppressionButtonTitle;
}

int Alert::returnCode(int buttonIndex)
{
    // The third button, index 2, answers 1002.
    return ModalResponse::AlertFirstButton + buttonIndex;
}

} // namespace platform
