#pragma once

#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/SavePanelPresenter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QWidget>
#include <functional>

namespace apptest {

// Runs the main loop until the condition holds; false only when it never does.
template <typename Condition>
bool waitUntil(Condition condition)
{
    QDeadlineTimer deadline(std::chrono::minutes(2));
    while (!condition() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps what would have been shown; the test answers through the kept completion.
struct FakeAlerts : platform::AlertPresenter {
    QList<platform::Alert> shown;
    std::function<void(int)> answer;

    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        shown.append(alert);
        answer = std::move(completion);
    }
};

struct FakeErrors : platform::ErrorPresenter {
    QList<platform::Error> shown;

    void presentError(const platform::Error& error, QWidget*) override { shown.append(error); }
};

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

} // namespace apptest
