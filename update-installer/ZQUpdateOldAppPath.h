#pragma once

#include <QString>
#include <functional>

// Where the installer keeps the previous version during the swap: "<stem> (<version>).<extension>"
// beside the installed bundle, else "<that stem> <n>.<extension>" for the first free n from 2 to 999999
// (999999 when all are taken).
//
// Threads: any thread; the existence check runs on the calling thread.
class ZQUpdateOldAppPath {
public:
    using Exists = std::function<bool(const QString& path)>;

    static QString oldAppTemporaryPath(const QString& installedPath);
    static QString oldAppTemporaryPath(const QString& installedPath, const Exists& exists);
    // The bundle version with everything but letters, marks, digits and ".-()" cut from both ends.
    static QString trimmedVersion(const QString& version);
};
