#pragma once

#include "platform/ui/Alert.h"

#include <functional>

class QWidget;

namespace platform {

// Shows alerts as sheets. Callers hold the interface, so that tests can answer in place of the user.
//
// A null window makes the alert modal for the whole application.
//
// Threads: main thread only; the completion runs there with the button's return code (or Cancel
// when the sheet was closed another way), once.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    virtual void beginSheetModal(const Alert& alert, QWidget* window,
                                 std::function<void(int)> completion) = 0;
    // The same, handing back the state of the alert's suppression check box as well. The base class
    // shows no check box and hands back false.
    virtual void beginSheetModalWithSuppression(const Alert& alert, QWidget* window,
                                                std::function<void(int, bool suppressed)> completion);

    // The one that shows real sheets.
    static AlertPresenter& standard();
};

} // namespace platform
