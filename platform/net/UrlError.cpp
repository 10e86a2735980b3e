/*
 * Builds the errors of the URL-loading domain. make() takes the text for a code from description()
 * and collects it with the failing address, the reason and the underlying error in one info map.
 */
#include "platform/net/UrlError.h"

#include "platform/core/Localization.h"

namespace platform {

QString UrlError::description(Code code)
{
    // The switch has no default, so compilers that check enum switches can point out a code
    // without a text. Unknown, and a number outside the enum, get the general text at the end.
    switch (code) {
    case Cancelled:
        return localized("cancelled");
    case BadURL:
        return localized("bad URL");
    case TimedOut:
        return localized("The request timed out.");
    case UnsupportedURL:
        return localized("unsupported URL");
    case CannotFindHost:
        return localized("A server with the specified hostname could not be found.");
    case CannotConnectToHost:
        return localized("Could not connect to the server.");
    case NetworkConnectionLost:
        return localized("The network connection was lost.");
    case BadServerResponse:
        return localized("The server gave a bad answer.");
    case FileDoesNotExist:
        return localized("The file does not exist.");
    case DataLengthExceedsMaximum:
        return localized("The resource exceeds the maximum size.");
    case SecureConnectionFailed:
        return localized("A secure connection to the server cannot be made.");
    case ServerCertificateUntrusted:
        return localized("The certificate for this server is not trusted.");
    case CannotCreateFile:
        return localized("The file could not be created.");
    case CannotWriteToFile:
        return localized("The file could not be written.");
    case Unknown:
        break;
    }
    return localized("An unknown network error occurred.");
}

Error UrlError::make(Code code, const QUrl& url, const QString& failureReason,
                     const std::optional<Error>& underlying)
{
    QVariantMap info{{LocalizedDescriptionKey, description(code)}};
    // Drops the user information and the fragment as well as the query: u@h/a?id=1#x behind the
    // scheme is left as h/a.
    const QString shown = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)
                              .toString(QUrl::FullyEncoded);
    // Optional entries are left out rather than stored empty, so a key that is present has a
    // value.
    if (!shown.isEmpty())
        info.insert(URLErrorFailingURLStringErrorKey, shown);
    if (!failureReason.isEmpty())
        info.insert(LocalizedFailureReasonErrorKey, failureReason);
    if (underlying)
        info.insert(UnderlyingErrorKey, QVariant::fromValue(*underlying));
    return Error(URLErrorDomain, code, info);
}

} // namespace platform
