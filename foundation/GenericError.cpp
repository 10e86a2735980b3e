/*
 * Fills an error's parts and turns them into the user-info map of a platform error. Parts that
 * were not given are left out of the map altogether, so a reader can tell a missing text from an
 * empty one.
 */
#include "foundation/GenericError.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

const QString GenericError::typeDomain = QStringLiteral("Quillmote_Orvanta.GenericError");

GenericError::GenericError(std::optional<QString> errorDomain, std::optional<qint64> errorCode,
                           std::optional<QString> errorDescription, std::optional<QString> failureReason,
                           std::optional<QString> recoverySuggestion,
                           std::optional<platform::Error> underlyingError)
    : m_errorDomain(std::move(errorDomain))
    , m_errorCode(errorCode)
    , m_errorDescription(std::move(errorDescription))
    , m_failureReason(std::move(failureReason))
    , m_recoverySuggestion(std::move(recoverySuggestion))
    , m_underlyingError(std::move(underlyingError))
{}

// The pattern is translated before the function's name and code are put in, so one translation
// serves all functions. The reason, suggestion and underlying error stay unset; the setters can
// add them later.
GenericError GenericError::functionFailed(const QString& domain, const QString& function, qint64 code)
{
    const QString description =
        platform::format(platform::localized("The function '%@' failed with error code %d."), function, code);
    return GenericError(domain, code, description);
}

QVariantMap GenericError::errorUserInfo() const
{
    QVariantMap info;
    if (m_errorDescription)
        info.insert(platform::LocalizedDescriptionKey, *m_errorDescription);
    if (m_failureReason)
        info.insert(platform::LocalizedFailureReasonErrorKey, *m_failureReason);
    if (m_recoverySuggestion)
        info.insert(platform::LocalizedRecoverySuggestionErrorKey, *m_recoverySuggestion);
    // Wrapped whole in a QVariant, so a reader gets the underlying error back as a
    // platform::Error, with its type kept.
    if (m_underlyingError)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*m_underlyingError));
    return info;
}
