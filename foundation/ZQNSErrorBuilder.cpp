/*
 * Collects the parts of an error and turns them into one platform error on request. The setters
 * and getters go through write() and read(), which take the builder's mutex for a single field and
 * copy the value, so a returned value does not change later. error() lays the set fields over the
 * free-form user info and adds the domain and code; it changes nothing, so a builder can be
 * adjusted and asked again. buildError() wraps the sequence for one error: fresh builder,
 * callback, result.
 */
#include "foundation/ZQNSErrorBuilder.h"

using platform::Error;

namespace {

// An unset optional leaves the key alone, so a value under it from the user info survives.
template <typename T>
void insertWhenSet(QVariantMap& info, const QString& key, const std::optional<T>& value)
{
    if (value)
        info.insert(key, QVariant::fromValue(*value));
}

} // namespace

ZQNSErrorBuilder::ZQNSErrorBuilder() = default;

std::unique_ptr<ZQNSErrorBuilder> ZQNSErrorBuilder::errorBuilder()
{
    return std::make_unique<ZQNSErrorBuilder>();
}

Error ZQNSErrorBuilder::buildError(const std::function<void(ZQNSErrorBuilder&)>& configure)
{
    // The builder lives in this stack frame, so the callback must not keep the reference. An empty
    // std::function throws std::bad_function_call.
    ZQNSErrorBuilder builder;
    configure(builder);
    return builder.error();
}

Error ZQBuildNSError(const std::function<void(ZQNSErrorBuilder&)>& configure)
{
    return ZQNSErrorBuilder::buildError(configure);
}

Error ZQNSErrorBuilder::error() const
{
    // The user info goes in first, so set fields win over equal keys. The description starts as
    // "Unknown error."; one placed in the user info shows up only after
    // setLocalizedDescription(std::nullopt).
    QVariantMap info = userInfo();
    insertWhenSet(info, platform::LocalizedDescriptionKey, localizedDescription());
    insertWhenSet(info, platform::LocalizedFailureReasonErrorKey, localizedFailureReason());
    insertWhenSet(info, platform::LocalizedRecoverySuggestionErrorKey, localizedRecoverySuggestion());
    insertWhenSet(info, platform::LocalizedRecoveryOptionsErrorKey, localizedRecoveryOptions());
    // A QVariant has its own unset state, the invalid variant, which is what this field starts
    // with.
    const QVariant attempter = recoveryAttempter();
    if (attempter.isValid())
        info.insert(platform::RecoveryAttempterErrorKey, attempter);
    insertWhenSet(info, platform::UnderlyingErrorKey, underlyingError());
    insertWhenSet(info, platform::HelpAnchorErrorKey, helpAnchor());
    insertWhenSet(info, platform::URLErrorKey, URL());
    insertWhenSet(info, platform::FilePathErrorKey, filePath());
    return Error(domain(), code(), info);
}

void ZQNSErrorBuilder::appendUserInfo(const QVariantMap& userInfo)
{
    // Equal keys take the new value: {a: 1, b: 2} with {b: 3} appended gives {a: 1, b: 3}.
    QVariantMap merged = this->userInfo();
    merged.insert(userInfo);
    setUserInfo(merged);
}

QString ZQNSErrorBuilder::domain() const
{
    return read(m_domain);
}
void ZQNSErrorBuilder::setDomain(const QString& domain)
{
    write(m_domain, domain);
}
qint64 ZQNSErrorBuilder::code() const
{
    return read(m_code);
}
void ZQNSErrorBuilder::setCode(qint64 code)
{
    write(m_code, code);
}
QVariantMap ZQNSErrorBuilder::userInfo() const
{
    return read(m_userInfo);
}
// Replaces the whole map; appendUserInfo() is the one that keeps earlier entries.
void ZQNSErrorBuilder::setUserInfo(const QVariantMap& userInfo)
{
    write(m_userInfo, userInfo);
}
std::optional<QString> ZQNSErrorBuilder::localizedDescription() const
{
    return read(m_localizedDescription);
}
// std::nullopt drops the default text too, and error() then adds no description of its own.
void ZQNSErrorBuilder::setLocalizedDescription(const std::optional<QString>& description)
{
    write(m_localizedDescription, description);
}
std::optional<QString> ZQNSErrorBuilder::localizedFailureReason() const
{
    return read(m_localizedFailureReason);
}
void ZQNSErrorBuilder::setLocalizedFailureReason(const std::optional<QString>& reason)
{
    write(m_localizedFailureReason, reason);
}
std::optional<QString> ZQNSErrorBuilder::localizedRecoverySuggestion() const
{
    return read(m_localizedRecoverySuggestion);
}
void ZQNSErrorBuilder::setLocalizedRecoverySuggestion(const std::optional<QString>& suggestion)
{
    write(m_localizedRecoverySuggestion, suggestion);
}
std::optional<QStringList> ZQNSErrorBuilder::localizedRecoveryOptions() const
{
    return read(m_localizedRecoveryOptions);
}
void ZQNSErrorBuilder::setLocalizedRecoveryOptions(const std::optional<QStringList>& options)
{
    write(m_localizedRecoveryOptions, options);
}
QVariant ZQNSErrorBuilder::recoveryAttempter() const
{
    return read(m_recoveryAttempter);
}
void ZQNSErrorBuilder::setRecoveryAttempter(const QVariant& attempter)
{
    write(m_recoveryAttempter, attempter);
}
std::optional<Error> ZQNSErrorBuilder::underlyingError() const
{
    return read(m_underlyingError);
}
void ZQNSErrorBuilder::setUnderlyingError(const std::optional<Error>& error)
{
    write(m_underlyingError, error);
}
std::optional<QString> ZQNSErrorBuilder::helpAnchor() const
{
    return read(m_helpAnchor);
}
void ZQNSErrorBuilder::setHelpAnchor(const std::optional<QString>& anchor)
{
    write(m_helpAnchor, anchor);
}
std::optional<QUrl> ZQNSErrorBuilder::URL() const
{
    return read(m_URL);
}
void ZQNSErrorBuilder::setURL(const std::optional<QUrl>& url)
{
    write(m_URL, url);
}
std::optional<QString> ZQNSErrorBuilder::filePath() const
{
    return read(m_filePath);
}
void ZQNSErrorBuilder::setFilePath(const std::optional<QString>& path)
{
    write(m_filePath, path);
}
