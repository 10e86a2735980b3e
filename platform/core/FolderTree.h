#pragma once

#include <QStringList>

namespace platform {

// The items of a folder tree, for work done to each of them: the root first, then, when the root is a
// folder and not a symbolic link, everything below it, hidden items included. A link is listed, never
// followed.
//
// Threads: safe from any thread.
class FolderTree {
public:
    static QStringList items(const QString& root);
};

} // namespace platform
