#pragma once

#include "app/AppDelegate.h"
#include "app/viewing/ViewingWindowController.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "tests/support/FakeSavePanels.h"
#include "tests/support/MainQueue.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace apptest {

// The delegate's viewing window at `index`, as the engine module made it.
inline ViewingWindowController& viewingWindow(const AppDelegate& delegate, size_t index)
{
    return dynamic_cast<ViewingWindowController&>(*delegate.viewingWindows().at(index));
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

// A folder of the test's own for the recording and its saved copies, with a trash of its own.
class SaveFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(folder.path()).mkpath("data"));
        qputenv("XDG_DATA_HOME", folder.filePath("data").toUtf8()); // this process's own trash
    }

    QString recording() const { return folder.filePath("Recording.mov"); }
    QString path(const QString& name) const { return folder.filePath(name); }
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
};

// The presenters' fakes. Threads: main thread only, as the presenters they stand for.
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

using qmotest::FakeSavePanels;

} // namespace apptest
