#pragma once

#include "platform/core/KeyValueObserver.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// An object whose values can be observed by key path. A key path is matched as a whole, so keys that
// contain dots work too. The same observer may register several times for one key path with different
// contexts; each registration is told of each change once.
//
// Threads: registrations may be added and removed from any thread. Changes are reported on the thread
// that made them. removeObserver() waits for a report of that registration that is still running on
// another thread, so after it returns the observer is never called again for that registration.
class KeyValueObservable {
public:
    KeyValueObservable();
    virtual ~KeyValueObservable();
    KeyValueObservable(const KeyValueObservable&) = delete;
    KeyValueObservable& operator=(const KeyValueObservable&) = delete;

    void addObserver(KeyValueObserver* observer, const QString& keyPath, KeyValueObservingOptions options,
                     void* context);
    void removeObserver(KeyValueObserver* observer, const QString& keyPath, void* context);

protected:
    // Subclasses call this after a value has changed.
    void didChangeValueForKey(const QString& keyPath, const QVariant& oldValue, const QVariant& newValue);

private:
    struct Registration;
    std::vector<std::shared_ptr<Registration>> registrationsFor(const QString& keyPath) const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};

} // namespace platform
