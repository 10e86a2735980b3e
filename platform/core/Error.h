#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platform {

// Error domains and user-info keys keep the names that callers and stored data know them by.
inline const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString PosixErrorDomain = QStringLiteral("NSPOSIXErrorDomain");

inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString LocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString LocalizedRecoverySuggestionErrorKey = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString LocalizedRecoveryOptionsErrorKey = QStringLiteral("NSLocalizedRecoveryOptions");
inline const QString RecoveryAttempterErrorKey = QStringLiteral("NSRecoveryAttempter");
inline const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
inline const QString HelpAnchorErrorKey = QStringLiteral("NSHelpAnchor");
inline const QString URLErrorKey = QStringLiteral("NSURL");
inline const QString FilePathErrorKey = QStringLiteral("NSFilePath");

// An immutable error value: a domain, a code and a user-info dictionary that carries the texts.
// Copies share their data; an Error can be passed between threads freely.
class Error {
public:
    Error();
    Error(const QString& domain, qint64 code, const QVariantMap& userInfo = {});

    // A POSIX error for a failed system call, with strerror's text as its description.
    static Error fromErrno(int errorNumber, const QString& description = {});

    QString domain() const;
    qint64 code() const;
    QVariantMap userInfo() const;
    QVariant userInfoValue(const QString& key) const;

    // The description entry, or a generic sentence naming the domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    QStringList localizedRecoveryOptions() const;
    QString helpAnchor() const;
    std::optional<Error> underlyingError() const;

    bool operator==(const Error& other) const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Error)
