#pragma once

#include "platform/core/Error.h"

#include <QUrl>

namespace platform {

// The errors of reading and exporting movies, in their own domain; each carries a description, a
// failure reason and a recovery suggestion for the user.
inline const QString AssetErrorDomain = QStringLiteral("AssetErrorDomain");

class AssetErrors {
public:
    enum Code {
        CannotOpen = 1,
        ExportNotPossible = 2,
        ExportFailed = 3,
        FileAlreadyExists = 4,
    };

    static Error cannotOpen(const QUrl& url, const QString& reason);
    static Error exportNotPossible(const QString& reason);
    static Error exportFailed(const QUrl& output, const QString& reason);
    static Error fileAlreadyExists(const QUrl& output);
};

} // namespace platform
