#pragma once

// The update controller as the application menu meets it.
//
// Threads: main thread only.
class UpdateControlling {
public:
    virtual ~UpdateControlling() = default;
    virtual void checkForUpdate(bool userInitiated) = 0;
};
