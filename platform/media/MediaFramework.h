#pragma once

#include <QByteArrayList>
#include <functional>

namespace platform {

// The process's GStreamer: initialised once, on first use, from any thread.
//
// Threads: any. The work given to whenInitialized() runs on the thread that initialises, right after
// the initialisation and before any caller of initialize() goes on; or at once when that has happened.
class MediaFramework {
public:
    static void initialize();
    // For registrations that must precede every use (a test device provider), without initialising
    // GStreamer before the application needs it.
    static void whenInitialized(std::function<void()> work);
    // Loads the libraries of these elements on a worker, so that the first element made of each later,
    // on whatever thread, does not wait for them. Factories this machine lacks are left to their user.
    static void loadInBackground(QByteArrayList factories);
};

} // namespace platform
