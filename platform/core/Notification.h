#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// One posted notification: its name, the object that posted it (compared by address only, never
// dereferenced) and its user info.
class Notification {
public:
    explicit Notification(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {})
        : m_name(name)
        , m_object(object)
        , m_userInfo(userInfo)
    {}

    QString name() const { return m_name; }
    const void* object() const { return m_object; }
    QVariantMap userInfo() const { return m_userInfo; }

private:
    QString m_name;
    const void* m_object;
    QVariantMap m_userInfo;
};

} // namespace platform
