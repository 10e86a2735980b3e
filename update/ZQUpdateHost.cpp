/*
 * Takes the bundle's identity once at construction and answers questions about the environment it
 * runs in. The shared instance is a static local, so concurrent first calls construct it once.
 * Only the version can change later, so its getter and setter share a mutex.
 */
#include "update/ZQUpdateHost.h"

#include "platform/core/Format.h"
#include "platform/core/SystemInfo.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <sys/statvfs.h>

namespace {

QString currentSystemVersionString()
{
    const platform::SystemInfo::Version version =
        platform::SystemInfo::operatingSystemVersion().value_or(platform::SystemInfo::Version{});
    return platform::format(QStringLiteral("%ld.%ld.%ld"), version.major, version.minor, version.patch);
}

QString nameOf(const platform::Bundle& bundle)
{
    // The file name is the last resort: for /opt/Foo 1.2.app, completeBaseName() drops just the
    // last suffix and gives Foo 1.2.
    if (const std::optional<QString> displayName = bundle.displayName())
        return *displayName;
    if (const std::optional<QString> name = bundle.name())
        return *name;
    return QFileInfo(bundle.bundlePath()).completeBaseName();
}

} // namespace

// m_displayVersion falls back to m_version, so m_version must stay declared before it in the
// class.
ZQUpdateHost::ZQUpdateHost(const platform::Bundle& bundle)
    : m_bundle(bundle)
    , m_systemVersionString(currentSystemVersionString())
    , m_name(nameOf(bundle))
    , m_version(bundle.version().value_or(QString()))
    , m_displayVersion(bundle.shortVersionString().value_or(m_version))
{}

ZQUpdateHost& ZQUpdateHost::host()
{
    static ZQUpdateHost shared(platform::Bundle::main());
    return shared;
}

QString ZQUpdateHost::version() const
{
    const std::lock_guard lock(m_versionMutex);
    return m_version;
}

void ZQUpdateHost::setVersion(const QString& version)
{
    const std::lock_guard lock(m_versionMutex);
    m_version = version;
}

bool ZQUpdateHost::isRunningOnReadOnlyVolume() const
{
    const QString path = m_bundle.bundlePath();
    if (path == u"/usr" || path.startsWith(QStringLiteral("/usr/")))
        return true;
    struct statvfs volume {};
    // A path that cannot be queried counts as not read-only.
    if (statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return false;
    return (volume.f_flag & ST_RDONLY) != 0;
}

bool ZQUpdateHost::isBackgroundApplication() const
{
    // The cast also yields null while no application object exists, which counts as background.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr;
}
