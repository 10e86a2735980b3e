#include "UiTestSupport.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SavePanelPresenter.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using namespace uitest;

TEST(SavePanel, AddsTheAllowedExtensionWhenMissing)
{
    SavePanel panel;
    panel.setAllowedFileExtension("mp4");
    const std::pair<QString, QString> cases[] = {
        {"/home/u/Movie", "/home/u/Movie.mp4"},
        {"/home/u/Movie.mp4", "/home/u/Movie.mp4"},
        {"/home/u/Movie.MP4", "/home/u/Movie.MP4"},
        {"/home/u/Movie.mov", "/home/u/Movie.mov.mp4"},               // one file type only
        {"/home/u/take.mp4.d/Movie", "/home/u/take.mp4.d/Movie.mp4"}, // the folder's name does not count
        {"/home/u/Moviemp4", "/home/u/Moviemp4.mp4"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(panel.pathWithAllowedExtension(typed), expected) << qPrintable(typed);
}

TEST(SavePanel, StandardPanelGivesTheChosenFileWithItsExtension)
{
    QTemporaryDir folder;
    QWidget window;
    window.show();
    SavePanel panel;
    panel.setAllowedFileExtension("mov");
    panel.setDirectory(folder.path());
    QList<std::pair<int, QUrl>> answers;
    SavePanelPresenter::standard().beginSheetModal(panel, &window, [&](int response, const QUrl& url) {
        answers.append({response, url});
    });
    ASSERT_TRUE(waitUntil([] { return visible<QFileDialog>() != nullptr; }));
    QFileDialog* dialog = visible<QFileDialog>();
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.mov"});
    dialog->selectFile(folder.filePath("Recording"));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers.first().first, ModalResponse::OK);
    EXPECT_EQ(answers.first().second.toLocalFile(), folder.filePath("Recording.mov"));

    SavePanelPresenter::standard().beginSheetModal(panel, &window, [&](int response, const QUrl& url) {
        answers.append({response, url});
    });
    ASSERT_TRUE(waitUntil([] { return visible<QFileDialog>() != nullptr; }));
    visible<QFileDialog>()->reject();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.last().first, ModalResponse::Cancel);
    EXPECT_TRUE(answers.last().second.isEmpty());
}
