/*
 * Turns an error into an Alert and shows it through the standard AlertPresenter. The conversion is
 * a static function of its own, so the alert can be built without showing anything.
 */
#include "platform/ui/ErrorPresenter.h"

#include "platform/core/Localization.h"
#include "platform/ui/AlertPresenter.h"

namespace platform {

namespace {

class SheetErrorPresenter final : public ErrorPresenter {
public:
    void presentError(const Error& error, QWidget* window) override
    {
        // The null completion means that the answer is not passed on.
        AlertPresenter::standard().beginSheetModal(alertForError(error), window, nullptr);
    }
};

} // namespace

Alert ErrorPresenter::alertForError(const Error& error)
{
    Alert alert;
    alert.setMessageText(error.localizedDescription());
    QStringList details;
    // Empty parts are left out, so a lone reason or suggestion gets no blank line around it.
    for (const QString& text : {error.localizedFailureReason(), error.localizedRecoverySuggestion()})
        if (!text.isEmpty())
            details.append(text);
    alert.setInformativeText(details.join(QStringLiteral("\n\n")));
    const QStringList options = error.localizedRecoveryOptions();
    if (options.isEmpty())
        alert.addButton(localized("OK"));
    // The order of the options sets the buttons' order and codes: the first is the default and
    // answers 1000.
    for (const QString& option : options)
        alert.addButton(option);
    return alert;
}

ErrorPresenter& ErrorPresenter::standard()
{
    static SheetErrorPresenter presenter;
    return presenter;
}

} // namespace platform
