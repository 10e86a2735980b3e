#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The plain-value twin of ZQNSErrorBuilder: the same twelve properties as stored fields and nothing more.
struct NSErrorBuilder {
    QString domain = platform::CocoaErrorDomain;
    qint64 code = 0;
    QVariantMap userInfo;
    QString localizedDescription = QStringLiteral("Unknown error.");
    std::optional<QString> localizedFailureReason;
    std::optional<QString> localizedRecoverySuggestion;
    std::optional<QStringList> localizedRecoveryOptions;
    std::optional<QVariant> recoveryAttempter;
    std::optional<platform::Error> underlyingError;
    std::optional<QString> helpAnchor;
    std::optional<QUrl> URL;
    std::optional<QString> filePath;
};
