/*
 * Checks how a save panel completes a typed path, which folder it starts in, and what its
 * completion handler receives. The presenter tests open a real file dialog over a window, find it
 * among the application's visible widgets, and accept or reject it as a user would. Answers arrive
 * through the event loop, so each step waits for the dialog or the answer before going on. The
 * start folder depends on environment variables, which are replaced for the length of one test.
 */
#include "UiTestSupport.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SavePanelPresenter.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using namespace uitest;

namespace {

// Sets a variable for one test and puts back what was there, or nothing.
class EnvironmentOverride {
public:
    // The old state is read in the initializers, before the body overwrites the variable.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag decides whether to restore or to remove.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name has to outlive this object; string literals
    // do.
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

TEST(SavePanel, AddsTheAllowedExtensionWhenMissing)
{
    SavePanel panel;
    panel.setAllowedFileExtension("mp4");
    // The comparison ignores case and needs the dot: "Movie.MP4" stays as typed, while "Moviemp4"
    // becomes "Moviemp4.mp4".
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

TEST(SavePanel, APanelWithoutAFolderOpensInTheVideosFolderOrHome)
{
    QTemporaryDir home;
    const EnvironmentOverride homeFolder("HOME", home.path().toUtf8());
    // Qt looks up the videos folder in user-dirs.dirs under this folder, so without the override
    // the user's own settings could decide the result.
    const EnvironmentOverride configFolder("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    QWidget window;
    window.show();
    // Opens a panel without a folder, reads where it starts and cancels it. With no dialog it
    // returns an empty string, so the comparison fails without a null access.
    const auto openedIn = [&] {
        SavePanelPresenter::standard().beginSheetModal(SavePanel(), &window, [](int, const QUrl&) {});
        EXPECT_TRUE(waitUntil([] { return visible<QFileDialog>() != nullptr; }));
        QFileDialog* dialog = visible<QFileDialog>();
        const QString folder = dialog ? dialog->directory().absolutePath() : QString();
        if (dialog)
            dialog->reject();
        // The dialog has to be gone before the next call, or that call could find this one.
        EXPECT_TRUE(waitUntil([] { return visible<QFileDialog>() == nullptr; }));
        return folder;
    };
    EXPECT_EQ(openedIn(), QDir(home.path()).absolutePath()) << "no videos folder";
    // Made between the two openings, so the same call has to notice the new folder.
    ASSERT_TRUE(QDir(home.path()).mkpath("Videos"));
    EXPECT_EQ(openedIn(), QDir(home.filePath("Videos")).absolutePath());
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
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers.first().first, ModalResponse::OK);
    // "Recording" was selected without an extension; the answer carries the completed path.
    EXPECT_EQ(answers.first().second.toLocalFile(), folder.filePath("Recording.mov"));

    SavePanelPresenter::standard().beginSheetModal(panel, &window, [&](int response, const QUrl& url) {
        answers.append({response, url});
    });
    ASSERT_TRUE(waitUntil([] { return visible<QFileDialog>() != nullptr; }));
    visible<QFileDialog>()->reject();
    // The second answer joins the first in the list, so a size of 2 also shows that neither was
    // given twice by then.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.last().first, ModalResponse::Cancel);
    EXPECT_TRUE(answers.last().second.isEmpty());
}
