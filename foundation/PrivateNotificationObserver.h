#pragma once

#include "foundation/TypedNotification.h"
#include "platform/core/NotificationCenter.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// Holds one block registration with the default notification center and removes it when released.
//
// Threads: the block runs on the queue given to observe(), or on the posting thread without one.
class PrivateNotificationObserver {
public:
    explicit PrivateNotificationObserver(platform::NotificationToken token)
        : internalObserver(std::move(token))
    {}

    // Calls the block for each notification of that name from `object` (any sender when null), with
    // the value under the notification's user-info key when it is a Payload, else none.
    template <typename Payload>
    [[nodiscard]] static std::unique_ptr<PrivateNotificationObserver>
    observe(const TypedNotification<Payload>& notification, const void* object,
            const platform::DispatchQueue* queue,
            std::function<void(const platform::Notification&, std::optional<Payload>)> block)
    {
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            notification.name, object, queue,
            [key = notification.userInfoKey, block = std::move(block)](const platform::Notification& posted) {
                block(posted, payload<Payload>(posted, key));
            });
        return std::make_unique<PrivateNotificationObserver>(std::move(token));
    }

private:
    template <typename Payload>
    static std::optional<Payload> payload(const platform::Notification& posted, const QString& key)
    {
        const QVariant value = posted.userInfo().value(key);
        if (value.metaType() != QMetaType::fromType<Payload>())
            return std::nullopt;
        return value.value<Payload>();
    }

    platform::NotificationToken internalObserver;
};
