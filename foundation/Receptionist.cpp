/*
 * Registers with the observed object, filters its callbacks by context and key path, and delivers
 * each change directly or through the queue. The active flag is consulted at delivery, so a change
 * queued while active is dropped if delivery is off by then.
 */
#include "foundation/Receptionist.h"

std::shared_ptr<Receptionist> Receptionist::make(const QString& keyPath,
                                                 std::shared_ptr<platform::KeyValueObservable> object,
                                                 platform::KeyValueObservingOptions options,
                                                 const platform::DispatchQueue* queue, Handler handler)
{
    // Registration waits until the shared pointer exists, because weak_from_this() is empty during
    // construction and a callback arriving then would be dropped.
    auto receptionist = std::make_shared<Receptionist>(Token{}, keyPath, object, queue, std::move(handler));
    if (object)
        object->addObserver(receptionist.get(), keyPath, options, receptionist->context());
    return receptionist;
}

Receptionist::Receptionist(Token, const QString& keyPath,
                           std::shared_ptr<platform::KeyValueObservable> object,
                           const platform::DispatchQueue* queue, Handler handler)
    : opQueue(queue)
    , kvoHandler(std::move(handler))
    , kvoObject(std::move(object))
    , kvoKeyPath(keyPath)
{}

Receptionist::~Receptionist()
{
    // Removal passes the same key path and context as make() did; without an object nothing was
    // registered.
    if (kvoObject)
        kvoObject->removeObserver(this, kvoKeyPath, context());
}

void Receptionist::observeValueForKeyPath(const QString& keyPath, platform::KeyValueObservable* object,
                                          const QVariantMap& change, void* context)
{
    if (context != this->context()) {
        KeyValueObserver::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    if (keyPath != kvoKeyPath || !kvoHandler)
        return;
    // The strong reference is captured by the queued work, so the receptionist cannot be destroyed
    // before delivery.
    const std::shared_ptr<Receptionist> self = weak_from_this().lock();
    if (!self)
        return; // being released
    Info info{kvoObject, kvoKeyPath, change};
    if (opQueue == nullptr) {
        deliver(info);
        return;
    }
    opQueue->async([self, info = std::move(info)] { self->deliver(info); });
}

void Receptionist::setActive(bool active)
{
    activeLock.withLock([&] { _active = active; });
}

bool Receptionist::isActive()
{
    return activeLock.withLock([&] { return _active; });
}

void Receptionist::deliver(const Info& info)
{
    // The flag's lock is released before the handler runs, so the handler may itself call
    // setActive().
    if (isActive())
        kvoHandler(info);
}
