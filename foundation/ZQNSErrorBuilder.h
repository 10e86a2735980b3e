#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A mutable builder of platform errors. Each accessor is atomic on its own; a builder is configured and
// used on one thread, so error() and appendUserInfo() need not be atomic as a whole.
//
// Threads: the configuring callback of buildError() runs at once, on the calling thread.
class ZQNSErrorBuilder {
public:
    ZQNSErrorBuilder();
    virtual ~ZQNSErrorBuilder() = default;
    ZQNSErrorBuilder(const ZQNSErrorBuilder&) = delete;
    ZQNSErrorBuilder& operator=(const ZQNSErrorBuilder&) = delete;

    static std::unique_ptr<ZQNSErrorBuilder> errorBuilder();
    static platform::Error buildError(const std::function<void(ZQNSErrorBuilder&)>& configure);

    platform::Error error() const;
    void appendUserInfo(const QVariantMap& userInfo);

    QString domain() const;
    void setDomain(const QString& domain);
    qint64 code() const;
    void setCode(qint64 code);
    QVariantMap userInfo() const;
    void setUserInfo(const QVariantMap& userInfo);
    std::optional<QString> localizedDescription() const;
    void setLocalizedDescription(const std::optional<QString>& description);
    std::optional<QString> localizedFailureReason() const;
    void setLocalizedFailureReason(const std::optional<QString>& reason);
    std::optional<QString> localizedRecoverySuggestion() const;
    void setLocalizedRecoverySuggestion(const std::optional<QString>& suggestion);
    std::optional<QStringList> localizedRecoveryOptions() const;
    void setLocalizedRecoveryOptions(const std::optional<QStringList>& options);
    // Any object; held by reference (a QVariant holding a shared pointer or QObject pointer is not copied
    // deeply).
    QVariant recoveryAttempter() const;
    void setRecoveryAttempter(const QVariant& attempter);
    std::optional<platform::Error> underlyingError() const;
    void setUnderlyingError(const std::optional<platform::Error>& error);
    std::optional<QString> helpAnchor() const;
    void setHelpAnchor(const std::optional<QString>& anchor);
    std::optional<QUrl> URL() const;
    void setURL(const std::optional<QUrl>& url);
    std::optional<QString> filePath() const;
    void setFilePath(const std::optional<QString>& path);

private:
    template <typename T>
    T read(const T& field) const
    {
        const std::lock_guard guard(m_mutex);
        return field;
    }
    template <typename T>
    void write(T& field, const T& value)
    {
        const std::lock_guard guard(m_mutex);
        field = value;
    }

    mutable std::mutex m_mutex;
    QString m_domain = platform::CocoaErrorDomain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
    std::optional<QString> m_localizedDescription = QStringLiteral("Unknown error.");
    std::optional<QString> m_localizedFailureReason;
    std::optional<QString> m_localizedRecoverySuggestion;
    std::optional<QStringList> m_localizedRecoveryOptions;
    QVariant m_recoveryAttempter;
    std::optional<platform::Error> m_underlyingError;
    std::optional<QString> m_helpAnchor;
    std::optional<QUrl> m_URL;
    std::optional<QString> m_filePath;
};

// Configures a fresh builder through the callback and returns the error it builds.
platform::Error ZQBuildNSError(const std::function<void(ZQNSErrorBuilder&)>& configure);
