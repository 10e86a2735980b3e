#pragma once

#include "platform/ui/SavePanelPresenter.h"

#include <QList>
#include <functional>

namespace qmotest {

// Keeps each save panel and its completion, so that a test answers in the user's place.
//
// Threads: main thread only, as the presenter it stands for.
struct FakeSavePanels : platform::SavePanelPresenter {
    QList<platform::SavePanel> shown;
    std::function<void(int, const QUrl&)> answer;

    void beginSheetModal(const platform::SavePanel& panel, QWidget*,
                         std::function<void(int, const QUrl&)> completion) override
    {
        shown.append(panel);
        answer = std::move(completion);
    }
};

} // namespace qmotest
