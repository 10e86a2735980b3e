/*
 * Keeps a list of observers by key path and tells them of changed values. The list is guarded by
 * m_mutex, but notifications run on a copy of the matching entries without that lock. Removal
 * therefore takes an entry off the list and also closes its gate, through which the callbacks
 * pass.
 */
#include "platform/core/KeyValueObservable.h"

#include "platform/core/CallbackGate.h"

#include <algorithm>

namespace platform {

// Held by shared pointer, so an entry removed during a notification lives until that notification
// lets go of it. The observer is a plain pointer and is not owned here.
struct KeyValueObservable::Registration {
    KeyValueObserver* observer;
    QString keyPath;
    KeyValueObservingOptions options;
    void* context;
    CallbackGate gate;
};

namespace {

QVariantMap changeDictionary(KeyValueObservingOptions options, const QVariant& oldValue,
                             const QVariant& newValue)
{
    // The kind is present whatever the options; the old and new values are added on request.
    QVariantMap change{{KeyValueChangeKindKey, KeyValueChangeSetting}};
    if (options.testFlag(KeyValueObservingOption::New))
        change.insert(KeyValueChangeNewKey, newValue);
    if (options.testFlag(KeyValueObservingOption::Old))
        change.insert(KeyValueChangeOldKey, oldValue);
    return change;
}

} // namespace

KeyValueObservable::KeyValueObservable() = default;

KeyValueObservable::~KeyValueObservable() = default;

void KeyValueObservable::addObserver(KeyValueObserver* observer, const QString& keyPath,
                                     KeyValueObservingOptions options, void* context)
{
    if (observer == nullptr)
        return;
    // Filled in before the lock is taken, so other threads see complete entries. Adding the same
    // observer twice makes two entries.
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->keyPath = keyPath;
    registration->options = options;
    registration->context = context;
    const std::lock_guard lock(m_mutex);
    m_registrations.push_back(std::move(registration));
}

void KeyValueObservable::removeObserver(KeyValueObserver* observer, const QString& keyPath, void* context)
{
    std::shared_ptr<Registration> removed;
    {
        const std::lock_guard lock(m_mutex);
        // Observer, key path and context must all match, and one call removes one entry, the
        // earliest added.
        const auto match = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& r) {
            return r->observer == observer && r->keyPath == keyPath && r->context == context;
        });
        if (match == m_registrations.end())
            return;
        removed = *match;
        m_registrations.erase(match);
    }
    // Closed after m_mutex is released, so that the list is not locked meanwhile. A notification
    // that copied the entry earlier still goes through this same gate.
    removed->gate.close();
}

void KeyValueObservable::didChangeValueForKey(const QString& keyPath, const QVariant& oldValue,
                                              const QVariant& newValue)
{
    // As m_mutex is free during the callbacks, an observer may add further observers from within
    // one; those are not in this copy and first hear of the next change.
    for (const auto& registration : registrationsFor(keyPath)) {
        const QVariantMap change = changeDictionary(registration->options, oldValue, newValue);
        registration->gate.runIfOpen([&] {
            registration->observer->observeValueForKeyPath(keyPath, this, change, registration->context);
        });
    }
}

std::vector<std::shared_ptr<KeyValueObservable::Registration>>
KeyValueObservable::registrationsFor(const QString& keyPath) const
{
    std::vector<std::shared_ptr<Registration>> matching;
    const std::lock_guard lock(m_mutex);
    std::copy_if(m_registrations.begin(), m_registrations.end(), std::back_inserter(matching),
                 [&](const auto& registration) { return registration->keyPath == keyPath; });
    return matching;
}

} // namespace platform
