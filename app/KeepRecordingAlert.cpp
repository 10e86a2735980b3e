/*
 * Builds the question about an unsaved recording and translates the alert's return code back into
 * an answer. The two methods are tied together by the order of the buttons.
 */
#include "app/KeepRecordingAlert.h"

#include "platform/core/Localization.h"
#include "platform/ui/ModalResponse.h"

#include <QKeySequence>

using namespace platform;

Alert KeepRecordingAlert::make(const QString& messageText)
{
    Alert alert;
    alert.setMessageText(messageText);
    alert.setInformativeText(
        localized("The recording has not been saved. You can choose to save it, or delete it "
                  "immediately. You can\u2019t undo this action."));
    // answer() reads the first button as save and the third as remove, so a reordered or inserted
    // button needs a change there too.
    alert.addButton(localized("Save"));
    alert.addButton(localized("Cancel"));
    alert.addButton(localized("Delete"), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    return alert;
}

KeepRecordingAlert::Answer KeepRecordingAlert::answer(int returnCode)
{
    if (returnCode == ModalResponse::AlertFirstButton)
        return Answer::save;
    if (returnCode == ModalResponse::AlertThirdButton)
        return Answer::remove;
    return Answer::cancel;
}
