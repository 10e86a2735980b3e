/*
 * Holds an error's parts as optional values and answers the base class's questions from them. The
 * domain and code have fallbacks, while the texts are handed out as they are, absent ones
 * included. The setters change what the next call of errorUserInfo() returns, since that map is
 * built anew each time.
 */
#pragma once

#include "foundation/PralixError.h"

#include <optional>

// An error value with its own domain, code and texts. Without a domain and code it converts to a
// platform error in its type's own domain with code 1.
class GenericError final : public PralixError {
public:
    static const QString typeDomain;

    // Every part may be left out: a default-made error has the type's own domain, code 1 and an
    // empty user info.
    GenericError(std::optional<QString> errorDomain = std::nullopt,
                 std::optional<qint64> errorCode = std::nullopt,
                 std::optional<QString> errorDescription = std::nullopt,
                 std::optional<QString> failureReason = std::nullopt,
                 std::optional<QString> recoverySuggestion = std::nullopt,
                 std::optional<platform::Error> underlyingError = std::nullopt);

    // An error for a failed operating-system call.
    static GenericError functionFailed(const QString& domain, const QString& function, qint64 code);

    // The domain and the code fall back separately: an error given only the code 5 reports
    // typeDomain with 5, and one given only a domain reports that domain with 1.
    QString errorDomain() const override { return m_errorDomain.value_or(typeDomain); }
    qint64 errorCode() const override { return m_errorCode.value_or(1); }
    QVariantMap errorUserInfo() const override;

    std::optional<QString> errorDescription() const override { return m_errorDescription; }
    std::optional<QString> failureReason() const override { return m_failureReason; }
    std::optional<QString> recoverySuggestion() const override { return m_recoverySuggestion; }
    // There is no part to hold a help anchor, so none is ever reported.
    std::optional<QString> helpAnchor() const override { return std::nullopt; }
    std::optional<platform::Error> underlyingError() const { return m_underlyingError; }

    // Passing nullopt to a setter removes the part, and its key then drops out of the user info.
    void setErrorDescription(const std::optional<QString>& description) { m_errorDescription = description; }
    void setFailureReason(const std::optional<QString>& reason) { m_failureReason = reason; }
    void setRecoverySuggestion(const std::optional<QString>& suggestion)
    {
        m_recoverySuggestion = suggestion;
    }
    void setUnderlyingError(const std::optional<platform::Error>& error) { m_underlyingError = error; }

private:
    // These two have no setters, so a caller settles them at construction; the parts below can be
    // changed afterwards.
    std::optional<QString> m_errorDomain;
    std::optional<qint64> m_errorCode;
    std::optional<QString> m_errorDescription;
    std::optional<QString> m_failureReason;
    std::optional<QString> m_recoverySuggestion;
    std::optional<platform::Error> m_underlyingError;
};
