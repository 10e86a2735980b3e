/*
 * Routes each posted notification to the blocks whose name and sender match, on the posting thread
 * or on the queue given at registration. A post copies the matching registrations out under the
 * registry's lock and delivers after releasing it, so a block may itself post, register or release
 * tokens. Every delivery goes through the registration's gate. Releasing the token takes the
 * registration off the list first and then closes that gate, which stops deliveries already copied
 * or queued.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/CallbackGate.h"
#include "platform/core/DispatchQueue.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Shared by the registry, the token's closure and pending queued deliveries, so it stays alive
// until the last of them lets go.
struct Registration {
    QString name;
    const void* sender;
    const DispatchQueue* queue;
    NotificationCenter::Block block;
    CallbackGate gate;

    bool matches(const Notification& notification) const
    {
        // A null sender accepts any object, but a registration with a sender is not matched by a
        // post whose object is null.
        return notification.name() == name && (sender == nullptr || sender == notification.object());
    }

    void deliver(const Notification& notification)
    {
        gate.runIfOpen([&] { block(notification); });
    }
};

} // namespace

class NotificationCenter::Registry {
public:
    void add(const std::shared_ptr<Registration>& registration)
    {
        const std::lock_guard lock(m_mutex);
        m_registrations.push_back(registration);
    }

    void remove(const std::shared_ptr<Registration>& registration)
    {
        {
            // The lock covers the erase alone. Closing the gate waits for a running block, and
            // that block may need this mutex to post or register, so holding it here could
            // deadlock.
            const std::lock_guard lock(m_mutex);
            std::erase(m_registrations, registration);
        }
        registration->gate.close();
    }

    std::vector<std::shared_ptr<Registration>> matching(const Notification& notification) const
    {
        std::vector<std::shared_ptr<Registration>> result;
        const std::lock_guard lock(m_mutex);
        std::copy_if(m_registrations.begin(), m_registrations.end(), std::back_inserter(result),
                     [&](const auto& registration) { return registration->matches(notification); });
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives until the process ends
    return *center;
}

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<Registry>())
{}

NotificationCenter::~NotificationCenter() = default;

NotificationToken NotificationCenter::addObserver(const QString& name, const void* sender,
                                                  const DispatchQueue* queue, Block block)
{
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->sender = sender;
    registration->queue = queue;
    registration->block = std::move(block);
    m_registry->add(registration);
    // Held weakly so that a token can outlive its center; the closure then has no list to edit and
    // just closes the gate.
    const std::weak_ptr<Registry> registry = m_registry;
    return NotificationToken([registry, registration] {
        if (const auto owner = registry.lock())
            owner->remove(registration);
        else
            registration->gate.close();
    });
}

void NotificationCenter::post(const Notification& notification)
{
    for (const auto& registration : m_registry->matching(notification)) {
        // The queued closure owns copies of the registration and the notification, since the
        // caller's may be gone when it runs.
        if (registration->queue == nullptr)
            registration->deliver(notification);
        else
            registration->queue->async([registration, notification] { registration->deliver(notification); });
    }
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    post(Notification(name, sender, userInfo));
}

} // namespace platform
