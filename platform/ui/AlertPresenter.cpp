/*
 * Shows each alert in an AlertPanel of its own, which lives from the call until its sheet has
 * ended. The sheet's end handler owns the caller's completion, schedules the panel's deletion and
 * then passes the code on; a null completion is allowed. Presenters that implement only
 * beginSheetModal get the suppression variant from the base class.
 */
#include "platform/ui/AlertPresenter.h"

#include "platform/ui/AlertPanel.h"

namespace platform {

namespace {

class SheetAlertPresenter final : public AlertPresenter {
public:
    void beginSheetModal(const Alert& alert, QWidget* window, std::function<void(int)> completion) override
    {
        auto* panel = new AlertPanel(alert, window);
        panel->beginSheet(window, [panel, completion = std::move(completion)](int code) {
            panel->deleteLater();
            if (completion)
                completion(code);
        });
    }

    void beginSheetModalWithSuppression(const Alert& alert, QWidget* window,
                                        std::function<void(int, bool)> completion) override
    {
        auto* panel = new AlertPanel(alert, window);
        panel->beginSheet(window, [panel, completion = std::move(completion)](int code) {
            // deleteLater() only queues the deletion, so the check box can still be read below.
            // Deleting the panel here at once would destroy it inside its own end handler.
            panel->deleteLater();
            if (completion)
                completion(code, panel->suppressionButtonState());
        });
    }
};

} // namespace

void AlertPresenter::beginSheetModalWithSuppression(const Alert& alert, QWidget* window,
                                                    std::function<void(int, bool)> completion)
{
    beginSheetModal(alert, window, [completion = std::move(completion)](int code) {
        if (completion)
            completion(code, false);
    });
}

AlertPresenter& AlertPresenter::standard()
{
    static SheetAlertPresenter presenter;
    return presenter;
}

} // namespace platform
