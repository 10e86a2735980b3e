/*
 * Keeps domain, code and user info in one constant block that copies of an error share, so reading
 * it needs no lock. The text accessors look up their key in the user info and give an empty string
 * or list when it is absent; the description alone falls back to a made-up sentence.
 */
#include "platform/core/Error.h"

#include "platform/core/Format.h"

#include <cstring>

namespace platform {

struct Error::Data {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;
};

Error::Error()
    : Error(CocoaErrorDomain, 0)
{}

Error::Error(const QString& domain, qint64 code, const QVariantMap& userInfo)
    : d(std::make_shared<const Data>(Data{domain, code, userInfo}))
{}

Error Error::fromErrno(int errorNumber, const QString& description)
{
    QVariantMap info;
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    // A caller's description takes the first place and moves the system's text to the failure
    // reason; without one, the system's text is the description and no reason is stored.
    info.insert(LocalizedDescriptionKey, description.isEmpty() ? reason : description);
    if (!description.isEmpty())
        info.insert(LocalizedFailureReasonErrorKey, reason);
    return Error(PosixErrorDomain, errorNumber, info);
}

QString Error::domain() const
{
    return d->domain;
}

qint64 Error::code() const
{
    return d->code;
}

QVariantMap Error::userInfo() const
{
    return d->userInfo;
}

QVariant Error::userInfoValue(const QString& key) const
{
    return d->userInfo.value(key);
}

QString Error::localizedDescription() const
{
    const QVariant description = d->userInfo.value(LocalizedDescriptionKey);
    // This tests for presence, not for content, so an empty description that was set is returned
    // as it is.
    if (description.isValid())
        return description.toString();
    return format(QStringLiteral("The operation couldn\u2019t be completed. (%@ error %ld.)"), d->domain,
                  d->code);
}

QString Error::localizedFailureReason() const
{
    return userInfoValue(LocalizedFailureReasonErrorKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return userInfoValue(LocalizedRecoverySuggestionErrorKey).toString();
}

QStringList Error::localizedRecoveryOptions() const
{
    return userInfoValue(LocalizedRecoveryOptionsErrorKey).toStringList();
}

QString Error::helpAnchor() const
{
    return userInfoValue(HelpAnchorErrorKey).toString();
}

std::optional<Error> Error::underlyingError() const
{
    // An absent entry is an invalid variant, which does not convert, so it gives none like a value
    // of another type.
    const QVariant underlying = d->userInfo.value(UnderlyingErrorKey);
    if (!underlying.canConvert<Error>())
        return std::nullopt;
    return underlying.value<Error>();
}

bool Error::operator==(const Error& other) const
{
    // Copies share one block and compare equal by pointer, without a walk through the user info.
    return d == other.d ||
           (d->domain == other.d->domain && d->code == other.d->code && d->userInfo == other.d->userInfo);
}

} // namespace platform
