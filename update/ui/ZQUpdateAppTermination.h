#pragma once

#include "update/ZQUpdateExport.h"

#include <functional>

// How the framework asks the host application whether it may quit now (a recording under way says
// no) before it replaces or moves the application, and how it then ends it: the application's own
// quitting, so that its will-terminate work runs first.
//
// Threads: main thread only; the reply may come later, on the main thread, once.
class ZQUPDATE_EXPORT ZQUpdateAppTermination {
public:
    virtual ~ZQUpdateAppTermination() = default;

    virtual void askToTerminate(std::function<void(bool mayTerminate)> reply) = 0;
    // The same question answered at once, without asking the user: right before the installer starts.
    virtual bool mayTerminateNow() const { return true; }
    virtual void terminate() = 0;

    // Answers yes at once and quits the Qt event loop with status 0; an application with work that
    // must not be interrupted gives its own.
    static ZQUpdateAppTermination& standard();
};
