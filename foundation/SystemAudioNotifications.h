#pragma once

#include "foundation/TypedNotification.h"

#include <variant>

// The audio hardware's changes, posted without user info.
using NoPayload = std::monostate;

const TypedNotification<NoPayload>& systemAudioDevicesChangedNotification();
const TypedNotification<NoPayload>& systemAudioDefaultOutputDeviceChangedNotification();
