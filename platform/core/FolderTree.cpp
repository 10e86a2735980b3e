/*
 * Gathers the paths with an iterator instead of recursion.
 */
#include "platform/core/FolderTree.h"

#include <QDirIterator>
#include <QFileInfo>

namespace platform {

QStringList FolderTree::items(const QString& root)
{
    QStringList items{root};
    const QFileInfo info(root);
    // isDir() also holds for a link to a folder, so links need their own test.
    if (!info.isDir() || info.isSymLink())
        return items;
    QDirIterator walk(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        items.append(walk.next());
    return items;
}

} // namespace platform
