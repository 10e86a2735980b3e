#pragma once

#include "platform/ui/SavePanel.h"

#include <QUrl>
#include <functional>

class QWidget;

namespace platform {

// Runs save panels as sheets. Callers hold the interface, so that tests can choose a file or cancel in
// place of the user.
//
// Threads: main thread only; the completion runs there, once, with OK and the chosen file (its
// extension added when missing), or Cancel and an empty URL.
class SavePanelPresenter {
public:
    virtual ~SavePanelPresenter() = default;

    virtual void beginSheetModal(const SavePanel& panel, QWidget* window,
                                 std::function<void(int response, const QUrl& url)> completion) = 0;

    // The one that shows the real file dialog.
    static SavePanelPresenter& standard();
};

} // namespace platform
