#pragma once

#include "platform/core/Error.h"
#include "platform/core/Process.h"

// Starts the process and turns a failed start into false and, when a place is given, an error in the
// Cocoa domain with code 0 whose user info holds the launch failure under "NSException".
bool launchThrowing(platform::Process& process, platform::Error* error = nullptr);
