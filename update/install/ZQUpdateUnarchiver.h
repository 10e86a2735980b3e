#pragma once

#include "platform/core/Error.h"
#include "update/ZQUpdateExport.h"

#include <QString>
#include <functional>
#include <optional>

class ZQUpdateHost;

// Unpacks an update archive in this process with libarchive (no shell, no change to the process's
// environment) into the folder "Unarchived" beside the archive, and finds the host's application in it.
//
// Every entry is checked before anything is written: no absolute path, no "..", nothing but files,
// folders and symbolic links whose targets lead down from their own folder (no "..", not absolute, not
// through another link of the archive) (no hard links, devices, pipes or sockets); set-id and sticky bits are
// dropped; the entry count and the bytes written are limited. Any refusal or read error fails the whole
// unpacking and removes what was written.
//
// Threads: unarchive() may be called from any thread; the work runs on the global queue, and the progress
// and completion callbacks run on the main queue. The other operations run on the calling thread.
class ZQUPDATE_EXPORT ZQUpdateUnarchiver {
public:
    struct Limits {
        qint64 maximumTotalBytes = qint64(4) * 1024 * 1024 * 1024;
        qint64 maximumEntryCount = 200000;
    };
    using ProgressHandler = std::function<void()>;
    using CompletionHandler = std::function<void(const std::optional<QString>& appPath,
                                                 const std::optional<platform::Error>& error)>;

    static constexpr qint64 ChunkSize = 32768;

    // Chooses the format by the archive's name (".zip", ".tgz", ".tar.gz", ".tbz", ".tar.bz", ".tar");
    // another ending completes at once, on the calling thread, with the unpacking error.
    static void unarchive(const QString& archivePath, const ZQUpdateHost& host, const Limits& limits,
                          ProgressHandler progress, CompletionHandler completion);

    // The same work on the calling thread: the application's path, or the unpacking error.
    static std::optional<QString> unarchiveNow(const QString& archivePath, const ZQUpdateHost& host,
                                               const Limits& limits, const ProgressHandler& progress,
                                               std::optional<platform::Error>* error);

    // Clears the desktop's download marks (user.xdg.origin.url, user.xdg.referrer.url) from the path and
    // everything beneath it, never following a symbolic link; failures are ignored.
    static void releaseFromQuarantine(const QString& path);

    // The first top-level bundle, in listing order, whose identifier is the host's.
    static std::optional<QString> findUnarchivedApplicationInDirectory(const QString& folder,
                                                                       const ZQUpdateHost& host);

    // "The update could not be unarchived." with a failure reason.
    static platform::Error unarchivingError(const QString& reason);
    static QString destinationFolder(const QString& archivePath);
    // Removes the destination folder; one planted as a link goes as a link, never what it names.
    static void removeDestination(const QString& archivePath);
};
