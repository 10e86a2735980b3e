/*
 * Each function hands out a reference to its own function-local static, built on the first call,
 * so the name and key are ready even when asked for during static initialization elsewhere.
 */
#include "foundation/SystemAudioNotifications.h"

const TypedNotification<NoPayload>& systemAudioDevicesChangedNotification()
{
    static const TypedNotification<NoPayload> notification{
        QStringLiteral("SystemAudio.devicesChanged"), QStringLiteral("SystemAudio.devicesChanged.userInfo")};
    return notification;
}

const TypedNotification<NoPayload>& systemAudioDefaultOutputDeviceChangedNotification()
{
    static const TypedNotification<NoPayload> notification{
        QStringLiteral("SystemAudio.defaultOutputDeviceChanged"),
        QStringLiteral("SystemAudio.defaultOutputDeviceChanged.userInfo")};
    return notification;
}
