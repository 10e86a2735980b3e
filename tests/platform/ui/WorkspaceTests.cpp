/*
 * Checks that recycling moves a file into the trash with its content and restore record, and that
 * addresses other than web links are refused.
 */
#include "platform/ui/Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(Workspace, RecycleMovesTheFileIntoTheTrashWhereItCanBeGotBack)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("data"));
    // Set before recycling, so the trash is made under the temporary folder and not in the user's
    // own.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8()); // this test process's own trash
    const QString path = home.filePath("Saved Movie.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();

    ASSERT_TRUE(Workspace::recycle(QUrl::fromLocalFile(path)).ok());
    EXPECT_FALSE(QFile::exists(path));
    QFile trashed(home.filePath("data/Trash/files/Saved Movie.mp4"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "movie");
    // The freedesktop trash keeps the original path in this companion file, which restoring
    // depends on.
    EXPECT_TRUE(QFile::exists(home.filePath("data/Trash/info/Saved Movie.mp4.trashinfo")));

    EXPECT_FALSE(Workspace::recycle(QUrl::fromLocalFile(path)).ok()); // nothing there any more
}

TEST(Workspace, OpensOnlyWebAddressesWithAHost)
{
    // The list covers other schemes, a web scheme without a host and an address without a scheme.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x",
                                "https:///no-host", "mailto:someone@example.com", "relative/path"})
        EXPECT_FALSE(Workspace::openURL(QUrl(refused)).ok()) << refused;
    EXPECT_TRUE(Workspace::isWebLink(QUrl("https://example.com/notes")));
    // QUrl turns the scheme into lower case, so capitals make no difference.
    EXPECT_TRUE(Workspace::isWebLink(QUrl("HTTP://example.com/")));
}
