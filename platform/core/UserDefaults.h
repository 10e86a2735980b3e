#pragma once

#include "platform/core/KeyValueObservable.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace platform {

// A store of user defaults: values kept in an INI file through QSettings, over a registration domain
// that supplies a value for every key not set and is never stored. Data values (QByteArray) are kept as
// bytes and never read as strings, nor strings as data. Numbers and booleans come back from the file as
// their text, which the typed reads convert; a key that is neither set nor registered reads as false,
// 0 or none.
//
// Each key is a key path of the observable: setValue() and removeValue() report the change of the value
// the key reads as (options New and Old give it), on the thread that made the change.
//
// Threads: every operation is safe from any thread; writes reach the file before they return.
class UserDefaults : public KeyValueObservable {
public:
    // The standard defaults: $XDG_CONFIG_HOME/<organization>/<application>.conf, after the names
    // that QCoreApplication has when it is first used.
    static std::shared_ptr<UserDefaults> standard();

    explicit UserDefaults(const QString& filePath);
    ~UserDefaults() override;

    QString filePath() const;
    // Keeps the registration domain and from now on reads and writes the given file (tests point the
    // standard defaults at a temporary one).
    void setFilePath(const QString& filePath);

    void registerDefaults(const QVariantMap& registrationDomain);

    QVariant object(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;

    // An invalid QVariant removes the key.
    void setValue(const QString& key, const QVariant& value);
    void removeValue(const QString& key);

private:
    QVariant lockedObject(const QString& key) const;
    void change(const QString& key, const QVariant& value);

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registrationDomain;
};

} // namespace platform
