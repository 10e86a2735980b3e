#pragma once

#include <QFlags>
#include <QString>
#include <QVariantMap>

namespace platform {

class KeyValueObservable;

// What a change dictionary carries besides its kind.
enum class KeyValueObservingOption { New = 0x01, Old = 0x02 };
Q_DECLARE_FLAGS(KeyValueObservingOptions, KeyValueObservingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyValueObservingOptions)

// The keys of a change dictionary and the one kind of change an observable reports.
inline const QString KeyValueChangeKindKey = QStringLiteral("kind");
inline const QString KeyValueChangeNewKey = QStringLiteral("new");
inline const QString KeyValueChangeOldKey = QStringLiteral("old");
inline constexpr int KeyValueChangeSetting = 1;

// Receives the changes of the key paths it registered for with a KeyValueObservable, with the context
// given at registration. The base class ignores every change, so a subclass hands on what is not its
// own.
//
// Threads: observeValueForKeyPath runs on the thread that made the change.
class KeyValueObserver {
public:
    virtual ~KeyValueObserver() = default;

    virtual void observeValueForKeyPath(const QString& keyPath, KeyValueObservable* object,
                                        const QVariantMap& change, void* context)
    {
        Q_UNUSED(keyPath);
        Q_UNUSED(object);
        Q_UNUSED(change);
        Q_UNUSED(context);
    }
};

} // namespace platform
