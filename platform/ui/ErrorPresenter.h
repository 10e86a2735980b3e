#pragma once

#include "platform/core/Error.h"
#include "platform/ui/Alert.h"

class QWidget;

namespace platform {

// Shows an error as a sheet on a window: its description, then its failure reason and recovery
// suggestion, as plain text, with its recovery options as buttons (OK when it has none). Callers hold
// the interface, so that tests can see what would have been shown.
//
// Threads: main thread only.
class ErrorPresenter {
public:
    virtual ~ErrorPresenter() = default;

    virtual void presentError(const Error& error, QWidget* window) = 0;

    // The alert that shows this error.
    static Alert alertForError(const Error& error);
    // The one that shows real sheets, through the standard alert presenter.
    static ErrorPresenter& standard();
};

} // namespace platform
