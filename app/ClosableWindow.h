#pragma once

#include <functional>

// A window that can be asked to close as the user would close it, with its own question first; the
// completion tells whether it closed.
//
// Threads: main thread only; the completion runs there, once.
class ClosableWindow {
public:
    virtual ~ClosableWindow() = default;
    virtual void requestClose(std::function<void(bool closed)> completion) = 0;
};
