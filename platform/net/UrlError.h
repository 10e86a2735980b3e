#pragma once

#include "platform/core/Error.h"

#include <QUrl>
#include <optional>

namespace platform {

inline const QString URLErrorDomain = QStringLiteral("NSURLErrorDomain");
inline const QString URLErrorFailingURLStringErrorKey = QStringLiteral("NSErrorFailingURLStringKey");

// Transport failures of the HTTP client, in the URL-loading domain with its codes.
class UrlError {
public:
    enum Code : qint64 {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        BadServerResponse = -1011,
        FileDoesNotExist = -1100,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
        CannotCreateFile = -3000,
        CannotWriteToFile = -3003,
    };

    // The error for a code with its standard description; the URL is kept without its query, which
    // may carry an installation's identifiers. A failure reason and an underlying error are optional.
    static Error make(Code code, const QUrl& url, const QString& failureReason = {},
                      const std::optional<Error>& underlying = std::nullopt);
    static QString description(Code code);
};

} // namespace platform
