/*
 * Builds a small tree on disk with a hidden folder, a link leading out of the tree and a link to
 * the tree itself, then compares what FolderTree::items returns with the expected paths.
 * relativeTo strips the temporary prefix and sorts, so only the root's position depends on listing
 * order.
 */
#include "platform/core/FolderTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::FolderTree;

namespace {

QStringList relativeTo(const QString& folder, const QStringList& paths)
{
    QStringList relative;
    for (const QString& path : paths)
        relative << QDir(folder).relativeFilePath(path);
    relative.sort();
    return relative;
}

} // namespace

// Hidden items and links are listed; a link, to a folder or as the root, is never walked into.
TEST(FolderTree, ListsEveryItemAndFollowsNoLink)
{
    QTemporaryDir folder;
    const QDir base(folder.path());
    ASSERT_TRUE(base.mkpath(QStringLiteral("tree/Contents/.hidden")));
    ASSERT_TRUE(base.mkpath(QStringLiteral("outside/deep")));
    QFile file(base.filePath(QStringLiteral("tree/Contents/.hidden/file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The target holds a folder, so walking into this link would add "tree/link/deep" to the list
    // and break the comparison below.
    ASSERT_TRUE(
        QFile::link(base.filePath(QStringLiteral("outside")), base.filePath(QStringLiteral("tree/link"))));
    ASSERT_TRUE(
        QFile::link(base.filePath(QStringLiteral("tree")), base.filePath(QStringLiteral("rootLink"))));

    const QString tree = base.filePath(QStringLiteral("tree"));
    const QStringList items = FolderTree::items(tree);
    // Stops the test on an empty list, because first() must not be called on one.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), tree) << "the root comes first";
    EXPECT_EQ(relativeTo(folder.path(), items), (QStringList{"tree", "tree/Contents", "tree/Contents/.hidden",
                                                             "tree/Contents/.hidden/file", "tree/link"}));

    const QString rootLink = base.filePath(QStringLiteral("rootLink"));
    // A root that is a link yields just itself, although the tree behind it has five entries.
    EXPECT_EQ(FolderTree::items(rootLink), QStringList{rootLink});
    const QString plainFile = base.filePath(QStringLiteral("tree/Contents/.hidden/file"));
    EXPECT_EQ(FolderTree::items(plainFile), QStringList{plainFile});
}
