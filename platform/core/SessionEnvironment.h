#pragma once

#include <QMap>
#include <QString>

namespace platform {

// The parts of the environment that make a program run in the user's desktop session: its display,
// language and locale, input method, theme and scale, PATH, the data and configuration folders. A
// program started again on the user's behalf (a relaunch) takes them along, and nothing that makes it
// load other code (the loader's LD_ variables and the like).
//
// Threads: any thread; reads the process's environment.
class SessionEnvironment {
public:
    // This process's environment less the loader-like variables.
    static QMap<QString, QString> current();
    // LD_* and the other variables that make a program load or look up code or data it would not.
    static bool isLoaderVariable(const QString& name);
};

} // namespace platform
