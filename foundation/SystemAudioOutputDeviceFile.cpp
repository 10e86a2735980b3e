/*
 * Stores the pair of device ids as an XML property list on disk and reads it back. Both write()
 * and read() begin with path(), which picks the folder from the environment, makes it if needed
 * and has it checked, so a refused folder fails them before the file is touched. write() replaces
 * the file in one step; read() accepts it only if both ids are strings.
 */
#include "foundation/SystemAudioOutputDeviceFile.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/PropertyList.h"
#include "platform/core/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString OldKey = QStringLiteral("oldDefaultOutputDeviceUID");
const QString NewKey = QStringLiteral("newDefaultOutputDeviceUID");

// Both the application and its companion (which lives in the bundle's resources and so has no bundle
// identifier of its own) must find the same folder.
QString privateFolder()
{
    // With XDG_RUNTIME_DIR at /run/user/1000 the folder is the bundle identifier right below it.
    // Without one, and with no XDG_CACHE_HOME, it is ~/.cache, then the identifier, then tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QuillmoteIdentifiers::BundleIdentifier);
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(cache).filePath(QuillmoteIdentifiers::BundleIdentifier + QStringLiteral("/tmp"));
}

platform::Error fileError(const QString& what, const QString& path, const QString& reason)
{
    return platform::Error(platform::CocoaErrorDomain, 512,
                           {{platform::LocalizedDescriptionKey, what + QStringLiteral(" ") + path},
                            {platform::LocalizedFailureReasonErrorKey, reason}});
}

} // namespace

platform::Result<QString> SystemAudioOutputDeviceFile::path()
{
    const QString folder = privateFolder();
    // Only the parents are made here, with ordinary permissions; the last folder is left to
    // ensurePrivateFolder(), which answers for its privacy.
    if (!QDir().mkpath(QFileInfo(folder).path()))
        return fileError(QStringLiteral("Could not make the folder"), QFileInfo(folder).path(), {});
    if (const platform::Status status = platform::TemporaryDirectory::ensurePrivateFolder(folder); !status)
        return status.error();
    return QDir(folder).filePath(FileName);
}

platform::Status SystemAudioOutputDeviceFile::write(const Contents& contents)
{
    const platform::Result<QString> filePath = path();
    if (!filePath)
        return filePath.error();
    const QVariantMap dictionary{{OldKey, contents.oldDefaultOutputDeviceUID},
                                 {NewKey, contents.newDefaultOutputDeviceUID}};
    const platform::Result<QByteArray> xml = platform::PropertyList::toXml(dictionary);
    if (!xml)
        return xml.error();
    // QSaveFile writes to a temporary file and renames it on commit(), so when a step fails the
    // former record stays whole. The mode is narrowed before the ids are written.
    QSaveFile file(*filePath);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(*xml) != xml->size() || !file.commit())
        return fileError(QStringLiteral("Could not write"), *filePath, file.errorString());
    return {};
}

platform::Result<SystemAudioOutputDeviceFile::Contents> SystemAudioOutputDeviceFile::read()
{
    const platform::Result<QString> filePath = path();
    if (!filePath)
        return filePath.error();
    const platform::Result<QVariant> value = platform::PropertyList::readFile(*filePath);
    if (!value)
        return value.error();
    // A root that is not a dictionary turns into an empty map here, and its missing values then
    // fail the type check; an empty string passes it.
    const QVariantMap dictionary = value->toMap();
    const QVariant oldUID = dictionary.value(OldKey);
    const QVariant newUID = dictionary.value(NewKey);
    if (oldUID.typeId() != QMetaType::QString || newUID.typeId() != QMetaType::QString)
        return fileError(QStringLiteral("No device ids in"), *filePath, {});
    return Contents{oldUID.toString(), newUID.toString()};
}
