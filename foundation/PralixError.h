#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// An error value that converts to a platform error: a custom domain, code and user info, and the
// localized texts that the platform shows.
class PralixError {
public:
    virtual ~PralixError() = default;

    virtual QString errorDomain() const = 0;
    virtual qint64 errorCode() const = 0;
    virtual QVariantMap errorUserInfo() const = 0;

    virtual std::optional<QString> errorDescription() const = 0;
    virtual std::optional<QString> failureReason() const = 0;
    virtual std::optional<QString> recoverySuggestion() const = 0;
    virtual std::optional<QString> helpAnchor() const = 0;

    // The description the user sees: the value's own, or the platform's text for its domain and code.
    QString localizedDescription() const
    {
        return errorDescription().value_or(toError().localizedDescription());
    }
    // The platform error with this value's domain, code and user info.
    platform::Error toError() const { return platform::Error(errorDomain(), errorCode(), errorUserInfo()); }
};
