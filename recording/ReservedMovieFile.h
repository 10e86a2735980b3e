#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <sys/types.h>

// A movie name taken in a folder by creating an empty file there exclusively (never through a
// symbolic link), so that two recorders sharing the folder never pick the same name. The empty file
// is this process's placeholder; removing it removes nothing else, such as another recorder's movie
// that took the name after the placeholder was gone.
//
// Threads: any thread; an object is used by one thread at a time.
class ReservedMovieFile {
public:
    // The url itself when no file exists at its path, else the first of "<base> 2.<ext>", "<base> 3.<ext>"
    // ... (no dot without an extension) for which isFree is true.
    static QUrl uniqueFileURL(const QUrl& url, const std::function<bool(const QString& path)>& isFree);
    // Reserves the first name of uniqueFileURL's sequence that can be created.
    static platform::Result<ReservedMovieFile> reserve(const QUrl& url);

    QUrl url() const { return QUrl::fromLocalFile(m_path); }
    // Removes the file when it is still the empty placeholder made here; true when it did.
    bool removePlaceholder() const;

private:
    // What tells the placeholder apart from a later file of the same name: a removed file's inode
    // number is soon given to the next new file, its change time to the nanosecond is not.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 changeTimeNs = 0;
        bool operator==(const Identity&) const = default;
    };
    ReservedMovieFile(QString path, Identity identity);

    QString m_path;
    Identity m_identity;
};
