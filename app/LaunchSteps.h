#pragma once

#include <QLoggingCategory>

// "qmo.app.launch": the steps of the launch, each with the monotonic time it was reached (debug level,
// off unless asked for). The launch benchmark turns it on and prints the steps' times since the
// process started.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)

// Threads: any.
class LaunchSteps {
public:
    // Logs "launch step <name> at <monotonic ns>".
    static void reached(const char* step);
};
