/*
 * Reads and writes settings through one QSettings object, with the registered defaults as the
 * fallback for keys the file lacks. The typed reads all go through object(), which takes the lock,
 * and then convert the value outside it. Both writing methods go through change(), which stores,
 * syncs and compares under the lock and tells observers after letting it go.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/CoreLogging.h"
#include "platform/core/Saturated.h"

#include <QCoreApplication>
#include <QSettings>

namespace platform {

namespace {

QString standardFilePath()
{
    // The native format on Linux is the INI text format, kept in "<application>.conf".
    const QSettings locator(QSettings::NativeFormat, QSettings::UserScope,
                            QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return locator.fileName();
}

// The types whose value converts directly to text or a number. Strings and byte arrays are left
// out because each read decides on them itself.
bool isScalar(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

const char* statusText(QSettings::Status status)
{
    return status == QSettings::AccessError ? "it cannot be read or written" : "it is not in the INI format";
}

std::unique_ptr<QSettings> openSettings(const QString& filePath)
{
    auto settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // A bad file is only logged, so the store still opens and reads fall back to the registered
    // defaults.
    if (settings->status() != QSettings::NoError)
        qCWarning(lcCore, "User defaults: the file %s is taken as empty, because %s.", qPrintable(filePath),
                  statusText(settings->status()));
    return settings;
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    static const std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(standardFilePath());
    return defaults;
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(openSettings(filePath))
{}

// Defined here because the header only declares QSettings, and destroying the unique_ptr needs the
// full type.
UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const
{
    const std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

void UserDefaults::setFilePath(const QString& filePath)
{
    const std::lock_guard lock(m_mutex);
    // Observers are not told, even where keys now read differently.
    m_settings = openSettings(filePath);
}

void UserDefaults::registerDefaults(const QVariantMap& registrationDomain)
{
    const std::lock_guard lock(m_mutex);
    // Merges into what is registered already: a key given again takes the new value, and the
    // others stay.
    m_registrationDomain.insert(registrationDomain);
}

QVariant UserDefaults::object(const QString& key) const
{
    const std::lock_guard lock(m_mutex);
    return lockedObject(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = object(key);
    // Numbers and booleans are given as text, but a byte array yields none.
    if (value.metaType().id() == QMetaType::QString || isScalar(value))
        return value.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

bool UserDefaults::boolValue(const QString& key) const
{
    const QVariant value = object(key);
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        // Text that is not a whole number converts to 0, so "no" and the empty string read as
        // false, while "1" and "2" read as true.
        return text == QLatin1String("true") || text == QLatin1String("yes") || text.toLongLong() != 0;
    }
    return isScalar(value) && value.toBool();
}

qint64 UserDefaults::integerValue(const QString& key) const
{
    const QVariant value = object(key);
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1;
        // Going through a real accepts text such as "3.9", which gives 3, and "1e3", which gives
        // 1000. Text that is no number gives 0, and values out of range stop at the limits of
        // qint64.
        return saturated<qint64>(text.toDouble());
    }
    return isScalar(value) ? saturated<qint64>(value.toDouble()) : 0;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const QVariant value = object(key);
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1;
        return text.toDouble();
    }
    return isScalar(value) ? value.toDouble() : 0;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    change(key, value);
}

void UserDefaults::removeValue(const QString& key)
{
    // change() takes the invalid value as a removal.
    change(key, QVariant());
}

QVariant UserDefaults::lockedObject(const QString& key) const
{
    // The caller must hold m_mutex, which is not recursive; taking it again here would deadlock. A
    // key stored in the file wins over a registered one.
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registrationDomain.value(key);
}

void UserDefaults::change(const QString& key, const QVariant& value)
{
    QVariant oldValue;
    QVariant newValue;
    {
        const std::lock_guard lock(m_mutex);
        oldValue = lockedObject(key);
        if (value.isValid())
            m_settings->setValue(key, value);
        else
            m_settings->remove(key);
        // Writes at once instead of waiting for the event loop, and also takes in changes other
        // processes made to the file.
        m_settings->sync();
        // A format error stays from the file's first reading, which was logged then; the file is
        // still written.
        if (m_settings->status() == QSettings::AccessError)
            qCWarning(lcCore, "User defaults: the change of \"%s\" was not saved to %s, because %s.",
                      qPrintable(key), qPrintable(m_settings->fileName()), statusText(m_settings->status()));
        // Read back instead of using the value passed in, because a removed key falls back to its
        // default: with 5 registered and 8 stored, removal reports 8 as old and 5 as new.
        newValue = lockedObject(key);
    }
    // Called with the lock released, so that an observer can read or change the defaults from its
    // callback.
    didChangeValueForKey(key, oldValue, newValue);
}

} // namespace platform
