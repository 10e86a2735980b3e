#pragma once

#include "platform/core/LoadedLibrary.h"

#include <QString>
#include <optional>

class ApplicationEngine;

// The engine module's file in the bundle's Frameworks folder.
inline const QString EngineModuleFileName = QStringLiteral("libQuillmoteEngine.so");

// The application's engine module (ApplicationEngine), loaded on first use: the session window paints
// before the libraries behind it are mapped. A module that cannot be loaded ends the process with the
// loader's reason, as nothing the user can do works without it.
//
// Threads: main thread only.
class EngineModule {
public:
    // The module at `path`.
    explicit EngineModule(QString path);
    // An engine linked into the program itself.
    explicit EngineModule(ApplicationEngine& linked);

    ApplicationEngine& engine();
    // Null until engine() has been called.
    ApplicationEngine* loadedEngine() const { return m_engine; }

private:
    QString m_path;
    std::optional<platform::LoadedLibrary> m_library;
    ApplicationEngine* m_engine = nullptr;
};
