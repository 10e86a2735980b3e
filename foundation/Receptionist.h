#pragma once

#include "foundation/QueueLock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/KeyValueObservable.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

// Observes one key path of one object for as long as it lives and hands each change to a handler:
// on the given queue, or at once on the thread that made the change when there is none (the handler
// then moves any interface work to the main thread itself). A queued change keeps the receptionist,
// and with it the observation, alive until it has been handed over.
//
// Threads: made and released on any thread; changes arrive on the changing thread.
class Receptionist final : public platform::KeyValueObserver,
                           public std::enable_shared_from_this<Receptionist> {
    struct Token {};

public:
    struct Info {
        std::shared_ptr<platform::KeyValueObservable> object;
        QString keyPath;
        std::optional<QVariantMap> change;
    };
    using Handler = std::function<void(const Info&)>;

    // `queue` must outlive the receptionist; the main and global queues always do.
    static std::shared_ptr<Receptionist> make(const QString& keyPath,
                                              std::shared_ptr<platform::KeyValueObservable> object,
                                              platform::KeyValueObservingOptions options,
                                              const platform::DispatchQueue* queue, Handler handler);

    Receptionist(Token, const QString& keyPath, std::shared_ptr<platform::KeyValueObservable> object,
                 const platform::DispatchQueue* queue, Handler handler);
    ~Receptionist() override;
    Receptionist(const Receptionist&) = delete;
    Receptionist& operator=(const Receptionist&) = delete;

    void observeValueForKeyPath(const QString& keyPath, platform::KeyValueObservable* object,
                                const QVariantMap& change, void* context) override;

    // Switches delivery off and on; it is on from creation.
    void setActive(bool active);
    bool isActive();

private:
    void* context() { return &kvoContext; }
    void deliver(const Info& info);

    const platform::DispatchQueue* const opQueue;
    const Handler kvoHandler;
    const std::shared_ptr<platform::KeyValueObservable> kvoObject;
    const QString kvoKeyPath;
    std::optional<int> kvoContext; // only its address is used: the context of this observation
    QueueLock activeLock;
    bool _active = true;
};
