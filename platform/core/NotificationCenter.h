#pragma once

#include "platform/core/Notification.h"
#include "platform/core/NotificationToken.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace platform {

class DispatchQueue;

// Delivers posted notifications to the blocks registered for their name.
//
// Threads: post and register from any thread. A block registered with a queue runs there (the queue
// must outlive the registration); without one it runs at once on the posting thread. Releasing the
// token waits for a run of its block that is under way on another thread, and a queued delivery that
// has not started by then is dropped.
class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    // The process-wide center.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Registers the block for notifications of that name from `sender`, or from any sender when it is
    // null. The registration lasts as long as the returned token.
    [[nodiscard]] NotificationToken addObserver(const QString& name, const void* sender,
                                                const DispatchQueue* queue, Block block);

    void post(const Notification& notification);
    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});

    class Registry;

private:
    std::shared_ptr<Registry> m_registry;
};

} // namespace platform
