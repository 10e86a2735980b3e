/*
 * Loads the engine library on the first engine() call and hands out the cached pointer afterwards.
 * An engine linked into the program sets that pointer at construction, so no library is opened.
 */
#include "app/EngineModule.h"

#include "app/ApplicationEngine.h"
#include "app/LaunchSteps.h"
#include "app/SessionLogging.h"

EngineModule::EngineModule(QString path)
    : m_path(std::move(path))
{}

EngineModule::EngineModule(ApplicationEngine& linked)
    : m_engine(&linked)
{}

ApplicationEngine& EngineModule::engine()
{
    if (m_engine)
        return *m_engine;
    auto library = platform::LoadedLibrary::open(m_path);
    if (!library)
        qFatal("%s", qPrintable(library.error().localizedDescription()));
    const auto entry =
        reinterpret_cast<ApplicationEngineEntry>(library.value().symbol(ApplicationEngineEntryName));
    if (!entry)
        qFatal("The library \"%s\" has no %s", qPrintable(m_path), ApplicationEngineEntryName);
    // The engine's code lives in the library, so the member takes hold of it before the entry
    // point is called.
    m_library.emplace(std::move(library).value());
    m_engine = entry();
    LaunchSteps::reached("engine module loaded");
    qCDebug(lcSession) << "Loaded the engine module" << m_path;
    return *m_engine;
}
